/*
 * Encrypts the attachments of a survey mail and adds a note naming the key. The work is done on
 * copies of the file contents, and the mail is changed only after the key lookup and the
 * encryption have both succeeded.
 */
#include "services/EncryptedMail.h"

#include "crypto/StudyKey.h"
#include "support/Localize.h"

#include <vector>

namespace quillbay {
namespace {

// Replaces the first occurrence only; a text without the placeholder comes back unchanged.
std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

std::string encryptSurveyMail(SurveyMail& mail, const StudyKey& key) {
    if (mail.attachments.empty())
        return {};
    const StudyKey::Outcome installed = key.installed();
    if (!installed.ok())
        return installed.error;
    std::vector<std::string> files;
    files.reserve(mail.attachments.size());
    for (const auto& attachment : mail.attachments)
        files.push_back(attachment.data);
    // Returning here leaves the mail untouched, since only the copies were handed over.
    if (std::string error = key.encryptEach(files); !error.empty())
        return error;
    // Relies on files keeping the order of the attachments: entry i goes back to attachment i.
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& attachment = mail.attachments[i];
        attachment.data = std::move(files[i]);
        attachment.fileName += ".gpg";
        attachment.mimeType = kEncryptedMimeType;
    }
    std::string note = localized(
        mail.attachments.size() == 1
            ? "The attached file is encrypted to the study key of %1 (fingerprint %2): only the "
              "holder of its private key can read it."
            : "The attached files are encrypted to the study key of %1 (fingerprint %2): only "
              "the holder of its private key can read them.");
    // "%2" goes first so that a user ID that itself contains "%2" is not altered.
    note = replaced(std::move(note), "%2", installed.key->displayFingerprint());
    note = replaced(std::move(note), "%1", installed.key->userId);
    mail.body += "\n\n" + note;
    return {};
}

} // namespace quillbay
