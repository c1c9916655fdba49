#pragma once

#include "services/SurveyMailService.h"

#include <string>

namespace quillbay {

class StudyKey;

// The MIME type of an attachment encrypted to the study key (binary OpenPGP).
inline constexpr const char* kEncryptedMimeType = "application/octet-stream";

// Encrypts every file of the mail to the study key: "survey.csv" becomes "survey.csv.gpg" (and
// so on), and the body ends by saying that the files are encrypted and to which key. Gives
// the reason it could not (an expired or revoked key, GnuPG failing), the mail then as it
// was; empty when done. A mail without files is left as it is.
std::string encryptSurveyMail(SurveyMail& mail, const StudyKey& key);

} // namespace quillbay
