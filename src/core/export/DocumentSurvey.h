#pragma once

#include "export/NetworkData.h"
#include "upload/SurveyDocument.h"

namespace quillbay::network {

// A survey as a device uploaded it, as the network export's values: the same values the export
// reads from that device's own store, so both give the same files.
Survey surveyFromDocument(const SurveyDocument& document);

} // namespace quillbay::network
