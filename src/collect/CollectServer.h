#pragma once

#include "collect/CollectStore.h"

#include <string>
#include <vector>

namespace quillbay::collect {

struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8443;
    std::string certFile; // TLS certificate (PEM); empty for plain HTTP on a loopback address
    std::string keyFile;
    std::string conninfo;
    int threads = 8;
};

// Serves the study's devices and coordinator until the process ends: enrolment, survey
// uploads and the status page. Gives an error text when it cannot start.
std::string serve(const ServeOptions& options);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

// The coordinator's page: studies, their devices and surveys, as plain HTML.
std::string statusPage(const std::vector<StudyStatus>& studies);

} // namespace quillbay::collect
