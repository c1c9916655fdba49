/*
 * Decides whether a downloaded question set is worth offering and words the alert that says so.
 * check parses the lines, looks up the installed version by the file's form and returns an offer,
 * a refusal or nothing; the alert functions depend only on that returned value. Nothing is
 * installed here, and the store is only asked for versions.
 */
#include "questionsets/UpdateCheck.h"

#include "support/Localize.h"

#include "store/Database.h"
#include "support/Log.h"
#include "support/Text.h"

#include <fmt/format.h>

namespace quillbay {

std::int32_t UpdateCheck::installedVersion(const QuestionSetFile& file, Database& store) {
    if (file.isNamed())
        return text::intValue(store.getQuestionSetVersionForQuestionSetName(file.setName()));
    return text::intValue(store.getSetting("questions_version"));
}

UpdateOffer UpdateCheck::check(const std::vector<std::string>& lines, Database& store) {
    const auto file = QuestionSetFile::parse(lines);
    if (!file)
        return {};
    UpdateOffer offer;
    const std::string refusal = file->refusal();
    // Called only where a refusal is to be reported, so a file that is merely not newer logs no
    // warning. It borrows the local refusal text and must not outlive this call.
    auto refuse = [&refusal] {
        log().warn("{}", refusal);
        UpdateOffer refused;
        refused.kind = UpdateOffer::Kind::Refused;
        refused.refusal = refusal;
        return refused;
    };
    if (file->isNamed()) {
        log().info("Questions: {} (v{})", file->setName(), file->version());
        const std::int32_t installed = installedVersion(*file, store);
        log().info("Currently installed version: {}", installed);
        // With version 3 installed, a file of version 3 with a blank password is passed over in
        // silence, while one of version 4 is reported as refused. A version that is not a plain
        // number is reported whatever the comparison says.
        if (!refusal.empty() &&
            (installed < file->version() || !QuestionSetFile::isPlainVersion(file->versionText())))
            return refuse();
        // A higher version gets this far only when refusal is empty, so a file that must not be
        // installed is never offered.
        if (installed < file->version()) {
            offer.kind = UpdateOffer::Kind::Named;
            offer.name = file->setName();
            offer.version = file->version();
        }
    } else {
        const std::int32_t installed = installedVersion(*file, store);
        log().info("current {}", installed);
        // No test of the version text is needed here, because refusal judges that only for named
        // sets.
        if (!refusal.empty() && installed < file->version())
            return refuse();
        if (installed < file->version()) {
            offer.kind = UpdateOffer::Kind::Legacy;
            offer.version = file->version();
        }
    }
    return offer;
}

std::string UpdateCheck::alertTitle(const UpdateOffer& offer) {
    // Has to come first: a refused offer also converts to true and would otherwise get the title
    // of a new question set.
    if (offer.kind == UpdateOffer::Kind::Refused)
        return localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "Question Set Not Installed"));
    return offer ? localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "New Question Set")) : "";
}

std::string UpdateCheck::refusalButtonTitle() {
    return localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "OK"));
}

std::string UpdateCheck::alertMessage(const UpdateOffer& offer) {
    switch (offer.kind) {
    case UpdateOffer::Kind::None:
        return "";
    case UpdateOffer::Kind::Refused:
        return offer.refusal;
    case UpdateOffer::Kind::Named:
        return localizedFormat(
            QUILLBAY_TRANSLATE_NOOP("Quillbay", "There is a new question set available (%1 v. %2). "
                                                "Would you like to install it?"),
            {offer.name, std::to_string(offer.version)});
    case UpdateOffer::Kind::Legacy:
        return localizedFormat(
            QUILLBAY_TRANSLATE_NOOP("Quillbay",
                                    "There is a new question set available (v. %1). Updating will "
                                    "replace your current question set. Do you want to update?"),
            {std::to_string(offer.version)});
    }
    return "";
}

} // namespace quillbay
