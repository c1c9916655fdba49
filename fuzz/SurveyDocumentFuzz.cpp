// Fuzzes the study server's reader of uploaded survey documents with any bytes. Besides the
// sanitizers' findings (the reader must be safe on any input and never throw), it stops on a
// broken invariant: a document it accepts writes as canonical text that reads back as the same
// document and writes the same bytes again, and a refusal always says why.
#include "upload/SurveyDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quillbay;

namespace {

void require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SurveyDocumentParse parsed = parseSurveyDocument(bytes);
    if (!parsed.document) {
        require(!parsed.error.empty(), "a refused document has a reason");
        return 0;
    }
    require(isCanonicalUuid(parsed.document->uuid), "an accepted document has a UUID");
    const std::string text = serializeSurveyDocument(*parsed.document);
    const SurveyDocumentParse again = parseSurveyDocument(text);
    require(again.document.has_value(), "the canonical text of a document reads back");
    require(*again.document == *parsed.document, "the document reads back the same");
    require(serializeSurveyDocument(*again.document) == text, "the canonical text is stable");
    return 0;
}
