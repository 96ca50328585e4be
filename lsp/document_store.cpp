/*
 * Keeps the text of the editor's open documents and gives it out ahead of the disk's. Entries are
 * keyed by path, so a lookup by URI walks the whole map, while a lookup by file is direct. Change
 * works on a document opened before; a URI that is not open is ignored.
 */
#include "document_store.h"

#include "file_access.h"
#include "text_positions.h"

void DocumentStore::Open(const std::string& uri, std::string text, int version)
{
    std::string path = PathFromUri(uri);
    if (path.empty())
        path = uri;  // another scheme: kept under its URI, never found on disk
    // A second Open for the same path key lands on the same entry and overwrites every field.
    OpenDocument& document = documents_[PathKey(path)];
    document.Uri = uri;
    document.Path = path;
    document.Text = std::move(text);
    document.Version = version;
}

void DocumentStore::Close(const std::string& uri)
{
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->second.Uri == uri) {
            documents_.erase(it);
            return;
        }
    }
}

void DocumentStore::Change(const std::string& uri, std::optional<std::pair<int, int>> start,
                           std::optional<std::pair<int, int>> end, std::string_view text, int version)
{
    for (auto& [key, document] : documents_) {
        if (document.Uri != uri)
            continue;
        if (!start || !end) {
            document.Text.assign(text);
        } else {
            // Both offsets are taken before the text changes, as the replacement would shift the
            // second.
            size_t from = OffsetOfPosition(document.Text, start->first, start->second);
            size_t to = OffsetOfPosition(document.Text, end->first, end->second);
            // A range given back to front is turned round, since to - from is unsigned and would
            // wrap.
            if (to < from)
                std::swap(from, to);
            document.Text.replace(from, to - from, text);
        }
        document.Version = version;
        return;
    }
}

// The pointer stays good while other documents open and close, because map nodes do not move;
// closing this one ends it.
const OpenDocument* DocumentStore::FindByUri(const std::string& uri) const
{
    for (const auto& [key, document] : documents_)
        if (document.Uri == uri)
            return &document;
    return nullptr;
}

const OpenDocument* DocumentStore::FindByKey(const std::string& pathKey) const
{
    auto it = documents_.find(pathKey);
    return it == documents_.end() ? nullptr : &it->second;
}

std::optional<std::string> DocumentStore::TextOf(const std::string& path) const
{
    if (const OpenDocument* document = FindByKey(PathKey(path)))
        return document->Text;
    FileContents contents = ReadWholeFile(path);
    if (contents.Status != FileStatus::Ok)
        return std::nullopt;
    return std::move(contents.Bytes);
}
