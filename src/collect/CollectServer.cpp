/*
 * Answers the HTTP requests of devices and the coordinator, turning each into a call on a
 * CollectStore and the result into JSON or HTML. serve picks TLS or plain HTTP, sets the limits
 * and registers the routes before it binds and listens, so no request meets a half-configured
 * server. Each route runs inside guarded: a handler writes its answer or throws, and the type of
 * the exception decides the status. The routes share nothing but copies of the connection string,
 * and each worker thread reaches the database through its own store.
 */
#include "collect/CollectServer.h"

#include "support/Log.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>

#include <memory>

namespace quillbay::collect {

namespace {

using nlohmann::json;

// Each worker thread of the server keeps its own store (its own database connection).
CollectStore& threadStore(const std::string& conninfo) {
    // The first request on a thread builds the store; later calls on that thread ignore conninfo.
    // If the constructor throws, the pointer stays null and the next request tries again.
    thread_local std::unique_ptr<CollectStore> store;
    if (!store) {
        store = std::make_unique<CollectStore>(conninfo);
    }
    return *store;
}

// With its default strict handling, dump would throw on such bytes, and thrown from refuse that
// exception would escape guarded's catch blocks.
void answer(httplib::Response& res, int status, json body) {
    res.status = status;
    // Reasons may quote outside bytes that are not UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& reason) {
    answer(res, status, {{"error", reason}});
}

// "Bearer abc" gives "abc". A missing header, another scheme or a bare "Bearer" gives an empty
// string, which the upload route answers with 401.
std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return header.substr(prefix.size());
}

// The semicolon belongs to the prefix, so that parameters pass, as in "application/json;
// charset=utf-8", while a longer type such as "application/jsonp" does not.
bool isJson(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    return type == "application/json" || type.rfind("application/json;", 0) == 0;
}

// Outside text in a log line: control characters as \xNN, so no line can be forged.
std::string escapeForLog(const std::string& text) {
    std::string out;
    // Unsigned matters here: as a signed char, a UTF-8 byte from 0x80 up would be negative, count
    // as below 0x20 and index outside hex. Such bytes pass through unchanged.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            // The high four bits come first: a newline, 0x0a, takes hex[0] and hex[10] and is
            // written as \x0a.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads the input once, so the ampersand of an inserted entity is not escaped again: "R&D" becomes
// "R&amp;D". Both kinds of quote are replaced too, so the result can also stand inside a quoted
// attribute.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

json statusJson(const std::vector<StudyStatus>& studies) {
    // Begins as an array because a default json value is null: without studies the answer then
    // holds an empty list. Times that are not set go out as empty strings.
    json out = json::array();
    for (const auto& st : studies) {
        json devices = json::array();
        for (const auto& d : st.devices) {
            devices.push_back({{"id", d.id},
                               {"label", d.label},
                               {"enrolled", d.enrolledAt},
                               {"lastUpload", d.lastUploadAt},
                               {"revoked", d.revokedAt},
                               {"surveys", d.surveys}});
        }
        json sets = json::array();
        for (const auto& s : st.questionSets) {
            sets.push_back({{"name", s.name}, {"surveys", s.surveys}});
        }
        out.push_back({{"study", st.name},
                       {"surveys", st.surveys},
                       {"lastUpload", st.lastUploadAt},
                       {"devices", std::move(devices)},
                       {"questionSets", std::move(sets)}});
    }
    return {{"studies", std::move(out)}};
}

// The specific types must be caught before std::exception, from which both derive. A Refused
// reason goes to the client word for word, so it must suit outside eyes; the text of an unexpected
// exception goes to the log alone. A broken connection arrives here after the store has used up
// its own retries.
template <typename Handler> void guarded(httplib::Response& res, Handler&& handler) {
    try {
        handler();
    } catch (const Refused& e) {
        refuse(res, e.status, e.what());
    } catch (const pqxx::broken_connection&) {
        refuse(res, 503, "the study database cannot be reached; try again later");
    } catch (const std::exception& e) {
        log().error("Request failed: {}", escapeForLog(e.what()));
        refuse(res, 500, "the server could not complete the request");
    }
}

} // namespace

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Every text from the database goes through escapeHtml on its way into the page; a new text column
// must do the same. Counts and ids are numbers and need no escaping.
std::string statusPage(const std::vector<StudyStatus>& studies) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Quillbay study server</title><style>"
        "body{font-family:DejaVu Sans,Liberation Sans,sans-serif;margin:2em;color:#222}"
        "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
        "th,td{border:1px solid #bbb;padding:0.3em 0.8em;text-align:left}"
        "th{background:#eef2e6}td.n{text-align:right}.revoked{color:#999}"
        "</style></head><body><h1>Quillbay study server</h1>\n";
    if (studies.empty()) {
        html += "<p>No study yet. Make one with <code>quillbay-collect enrol --study NAME</code>."
                "</p>\n";
    }
    for (const auto& st : studies) {
        html += "<h2>" + escapeHtml(st.name) + "</h2>\n<p>" + std::to_string(st.surveys) +
                " surveys received; last upload " +
                (st.lastUploadAt.empty() ? std::string("none yet") : escapeHtml(st.lastUploadAt)) +
                ".</p>\n<table><tr><th>Device</th><th>Label</th><th>Enrolled</th>"
                "<th>Last upload</th><th>Surveys</th></tr>\n";
        for (const auto& d : st.devices) {
            // The chain starts from a std::string because two character literals cannot be added
            // with +.
            html += std::string("<tr") + (d.revokedAt.empty() ? "" : " class=\"revoked\"") +
                    "><td class=\"n\">" + std::to_string(d.id) + "</td><td>" + escapeHtml(d.label) +
                    (d.revokedAt.empty() ? "" : " (revoked)") + "</td><td>" +
                    escapeHtml(d.enrolledAt) + "</td><td>" + escapeHtml(d.lastUploadAt) +
                    "</td><td class=\"n\">" + std::to_string(d.surveys) + "</td></tr>\n";
        }
        html += "</table>\n<table><tr><th>Question set</th><th>Surveys</th></tr>\n";
        for (const auto& s : st.questionSets) {
            html += "<tr><td>" + escapeHtml(s.name) + "</td><td class=\"n\">" +
                    std::to_string(s.surveys) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</body></html>\n";
    return html;
}

std::string serve(const ServeOptions& options) {
    std::unique_ptr<httplib::Server> server;
    // One of the two options is enough to choose TLS. With the other missing, the server is not
    // valid and serve gives an error, rather than falling back to plain HTTP.
    if (!options.certFile.empty() || !options.keyFile.empty()) {
        auto tls =
            std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!tls->is_valid()) {
            return "the TLS certificate or key cannot be read";
        }
        server = std::move(tls);
    } else if (isLoopbackHost(options.host)) {
        server = std::make_unique<httplib::Server>();
    } else {
        return "plain HTTP is served only on a loopback address; give --cert and --key";
    }

    const std::string conninfo = options.conninfo;
    const int threads = options.threads;
    // The server takes ownership of the pool. Since each worker has its own store, the thread
    // count also caps the database connections of the routes: 8 threads hold at most 8.
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The library refuses a larger body before a handler sees it. The 413 text in the error
    // handler below names this limit in words, so the two must change together.
    server->set_payload_max_length(MaxSurveyDocumentBytes);
    // Answers go out at once, not held back for the client's delayed acknowledgement.
    server->set_tcp_nodelay(true);
    // A device sends its surveys one after another on one connection: up to 100 requests on it
    // rather than the library's 5, so that it need not connect again every fifth survey.
    server->set_keep_alive_max_count(100);
    // Seconds, then microseconds. A worker stays with one connection while serving it, so these
    // limits stop a stalled client from holding a thread for good.
    server->set_read_timeout(30, 0);
    server->set_write_timeout(30, 0);

    server->Post("/v1/enrol", [conninfo](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] {
            if (!isJson(req)) {
                throw Refused(415, "the body must be application/json");
            }
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // object and so falls into the 400 below.
            const json body = json::parse(req.body, nullptr, false);
            // The order of the tests matters: body is const, and operator[] on a const object must
            // not be given a key that is absent.
            if (!body.is_object() || !body.contains("code") || !body["code"].is_string()) {
                throw Refused(400, "the body must be a JSON object with a \"code\"");
            }
            std::string label = "device";
            if (body.contains("label") && body["label"].is_string()) {
                label = body["label"].get<std::string>().substr(0, 200);
            }
            const Enrolled e = threadStore(conninfo).enrol(body["code"].get<std::string>(), label);
            log().info("Device {} enrolled in study {}", e.deviceID, escapeForLog(e.study));
            // The one answer that carries the token. The id is a string here but a number in the
            // status JSON.
            answer(
                res, 201,
                {{"deviceID", std::to_string(e.deviceID)}, {"study", e.study}, {"token", e.token}});
        });
    });

    server->Put(
        R"(/v1/surveys/([^/]*))", [conninfo](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                CollectStore& store = threadStore(conninfo);
                // The token is checked in the upload's own transaction.
                const std::string token = bearerToken(req);
                if (token.empty()) {
                    throw Refused(401, "the request carries no device token");
                }
                // Group 1 is the last part of the path. The pattern lets it be empty, so an upload
                // without a UUID gets the 400 below and not a general 404.
                const std::string uuid = req.matches[1];
                if (!isCanonicalUuid(uuid)) {
                    throw Refused(400, "the address does not name a survey by its UUID");
                }
                if (!isJson(req)) {
                    throw Refused(415, "the body must be application/json");
                }
                const SurveyDocumentParse parsed = parseSurveyDocument(req.body);
                if (!parsed.document) {
                    throw Refused(400, parsed.error);
                }
                if (parsed.document->uuid != uuid) {
                    throw Refused(400, "the document's survey.uuid differs from the address");
                }
                const UploadResult r = store.upload(token, *parsed.document);
                // Both outcomes are a 200, so a device that sends the same survey twice sees
                // success each time and can tell the cases apart by the status text.
                const bool stored = r.outcome == UploadResult::Outcome::Stored;
                answer(res, 200,
                       {{"status", stored ? "stored" : "unchanged"}, {"revision", r.revision}});
            });
        });

    server->Get("/v1/status", [conninfo](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] { answer(res, 200, statusJson(threadStore(conninfo).status())); });
    });

    server->Get("/", [conninfo](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] {
            // The page carries its style inline and loads nothing else, so the policy allows
            // inline styles alone. A script or image added to the page would be blocked until this
            // changes.
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'");
            res.set_content(statusPage(threadStore(conninfo).status()), "text/html; charset=utf-8");
        });
    });

    // Bad input never surfaces as a server error: a body over the limit is a 413 (the library
    // answers it), an unknown address a 404, a wrong method a 405.
    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for error answers from the routes as well. Those already have a
        // body, and the test keeps their own reason from being overwritten.
        if (res.body.empty()) {
            const char* reason = res.status == 413   ? "the document is larger than 8 MiB"
                                 : res.status == 404 ? "there is nothing at this address"
                                                     : "the request cannot be served";
            answer(res, res.status, {{"error", reason}});
        }
    });

    // Binding is separate from listening so that a port in use is reported as an error before the
    // log claims to be serving.
    if (!server->bind_to_port(options.host.c_str(), options.port)) {
        return "cannot listen on " + options.host + ":" + std::to_string(options.port);
    }
    log().info("Serving on {}://{}:{}", options.certFile.empty() ? "http" : "https", options.host,
               options.port);
    // Blocks for as long as the server runs. An empty return value from serve means it ended
    // without an error.
    if (!server->listen_after_bind()) {
        return "the server stopped";
    }
    return {};
}

} // namespace quillbay::collect
