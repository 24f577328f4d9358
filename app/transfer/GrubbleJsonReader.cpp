/*
 * Turns a Grubble archive into an ImportBatch in one pass over the parsed JSON document. The
 * format and version are checked first, then sessions are read into a map from id to creation
 * moment, which the tabs need when they are grouped. Images come last and are resolved against the
 * JSON file's folder. The batch is returned only at the end, so an error at any step gives the
 * caller no partial result.
 */
#include "transfer/GrubbleJsonReader.h"

#include <nlohmann/json.hpp>

#include "transfer/ImportReasons.h"
#include "transfer/JsonText.h"

namespace grubble {

namespace {

using namespace reader;
using nlohmann::json;

// Highest version accepted: 1 is read, 2 gives kNewer, and 0 or a version written as a string
// gives kOtherVersion.
constexpr int64_t kReadableVersion = 1;

// Treats a null member like an absent one. The pointer leads into the document and is valid only
// as long as that lives.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Each field is optional (a missing or null one keeps its default) but must have its type.
bool readString(const json& object, const char* key, std::string& out) {
    const json* value = member(object, key);
    if (!value) {
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get_ref<const std::string&>();
    return true;
}

bool readInteger(const json& object, const char* key, std::optional<int64_t>& out) {
    const json* value = member(object, key);
    if (!value) {
        return true;
    }
    // Checked before the conversion, since 9223372036854775808 fits uint64_t but not int64_t.
    // Numbers with a fraction or exponent are parsed as floating point and refused by the next
    // test.
    if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    if (!value->is_number_integer()) {
        return false;
    }
    out = value->get<int64_t>();
    return true;
}

// A missing date, one that is not a string and one that does not parse all give nothing, so
// callers can't tell them apart.
std::optional<Moment> readDate(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? parseDateText(value->get_ref<const std::string&>())
                                       : std::nullopt;
}

// A value of the wrong type is still returned, with `error` set, so the caller has to look at
// `error` before using the pointer. An absent list gives null and no error.
const json* list(const json& document, const char* key, std::string& error) {
    const json* value = member(document, key);
    if (value && !value->is_array()) {
        error = std::string(key) + " is not a list";
    }
    return value;
}

// Counts from 1 for the reader of the message: index 0 of "tab" gives "tab 1".
std::string nth(const char* what, size_t index) {
    return std::string(what) + " " + std::to_string(index + 1);
}

}  // namespace

StoreResult<ImportBatch> GrubbleJsonReader::read(const ImportSource& source) const {
    StoreResult<json> parsed = jsonDocumentOf(source.bytes);
    if (!parsed) {
        return StoreError{parsed.error()};
    }
    const json& document = parsed.value();
    // The type is tested before the lookup, so a document that is an array or a plain value ends
    // as kNotArchive.
    const json* format = document.is_object() ? member(document, "format") : nullptr;
    if (!format || *format != "grubble-archive") {
        return StoreError{import_reasons::kNotArchive};
    }
    std::optional<int64_t> version;
    if (!readInteger(document, "version", version) || !version || *version < 1) {
        return StoreError{import_reasons::kOtherVersion};
    }
    if (*version > kReadableVersion) {
        return StoreError{import_reasons::kNewer};
    }
    std::string error;
    const json* sessions = list(document, "sessions", error);
    const json* tabs = list(document, "tabs", error);
    const json* images = list(document, "images", error);
    if (!error.empty()) {
        return damaged(error);
    }

    std::unordered_map<int64_t, Moment> sessionCreated;
    for (size_t i = 0; sessions && i < sessions->size(); ++i) {
        const json& session = (*sessions)[i];
        std::optional<int64_t> id;
        const auto createdAt = session.is_object() ? readDate(session, "createdAt") : std::nullopt;
        if (!createdAt || !readInteger(session, "id", id) || !id) {
            return damaged(nth("session", i) + " has no id or no valid createdAt");
        }
        // emplace keeps the first entry, so an id listed twice has the moment of its first
        // appearance.
        sessionCreated.emplace(*id, *createdAt);
    }

    // Groups arise from tabs alone: a listed session that no tab refers to leaves nothing in the
    // batch.
    SessionGroups groups;
    for (size_t i = 0; tabs && i < tabs->size(); ++i) {
        const json& item = (*tabs)[i];
        if (!item.is_object()) {
            return damaged(nth("tab", i) + " is not an object");
        }
        ImportTab tab;
        tab.savedAt = readDate(item, "savedAt");
        if (!tab.savedAt) {
            return damaged(nth("tab", i) + " has no valid savedAt");
        }
        std::string favicon;
        std::optional<int64_t> sessionId;
        const json* batchSaved = member(item, "wasBatchSaved");
        if (!readString(item, "url", tab.url) || !readString(item, "title", tab.title) ||
            !readString(item, "domain", tab.domain) || !readString(item, "faviconURL", favicon) ||
            !readString(item, "sourceBrowser", tab.sourceBrowser) ||
            !readInteger(item, "sessionId", sessionId) ||
            (batchSaved && !batchSaved->is_boolean())) {
            return damaged(nth("tab", i) + " has a field of the wrong type");
        }
        // A tab without an address is skipped, not an error, but only after its fields passed the
        // type checks above.
        if (tab.url.empty()) {
            continue;
        }
        // Keeps null apart from an empty string: null or missing leaves faviconURL unset, "" sets
        // it to an empty string.
        if (member(item, "faviconURL")) {
            tab.faviconURL = std::move(favicon);
        }
        tab.wasBatchSaved = batchSaved && batchSaved->get<bool>();
        if (!sessionId) {
            groups.addLone(std::move(tab));
            continue;
        }
        ImportGroup& session = groups.session(std::to_string(*sessionId));
        // A tab may name a session that is not in the list; it still goes into that session's
        // group, which then has no creation moment from here.
        if (const auto created = sessionCreated.find(*sessionId); created != sessionCreated.end()) {
            session.sessionCreatedAt = created->second;
        }
        session.tabs.push_back(std::move(tab));
    }

    ImportBatch batch;
    batch.groups = groups.take();
    // Empty when the path is a bare file name; image paths are then relative to the working
    // directory.
    const std::filesystem::path folder = source.path.parent_path();
    for (size_t i = 0; images && i < images->size(); ++i) {
        const json& item = (*images)[i];
        if (!item.is_object()) {
            return damaged(nth("image", i) + " is not an object");
        }
        ImportImage image;
        std::string file, thumbnail;
        std::optional<int64_t> fileSize;
        const auto createdAt = readDate(item, "createdAt");
        if (!createdAt || !readString(item, "uuid", image.uuid) ||
            !readString(item, "originalFilename", image.originalFilename) ||
            !readString(item, "file", file) || !readString(item, "thumbnail", thumbnail) ||
            !readInteger(item, "fileSize", fileSize)) {
            return damaged(nth("image", i) + " has a field missing or of the wrong type");
        }
        image.createdAt = *createdAt;
        image.fileSize = fileSize.value_or(0);
        if (!file.empty()) {
            const std::filesystem::path relative(file);
            // Has to come before the join, because joining an absolute path would discard `folder`
            // altogether.
            if (!staysInside(relative)) {
                return damaged("an image file lies outside the export");
            }
            image.file = folder / relative;
        }
        if (member(item, "thumbnail")) {
            image.thumbnailData = decodeBase64(thumbnail);
            if (!image.thumbnailData) {
                return damaged(nth("image", i) + " has a damaged thumbnail");
            }
        }
        batch.images.push_back(std::move(image));
    }
    return batch;
}

}  // namespace grubble
