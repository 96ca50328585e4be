// The documents the editor holds open, with their unsaved text. A document's text is
// what the analysis reads for its file, in place of the file on disk.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct OpenDocument {
    std::string Uri;   // as the editor names it
    std::string Path;  // the local path
    std::string Text;
    int Version = 0;
};

class DocumentStore {
public:
    // Opening a document that is open already replaces it.
    void Open(const std::string& uri, std::string text, int version);
    void Close(const std::string& uri);

    // Replaces the text between two protocol positions; a change without a range
    // replaces the whole text.
    void Change(const std::string& uri, std::optional<std::pair<int, int>> start,
                std::optional<std::pair<int, int>> end, std::string_view text, int version);

    const OpenDocument* FindByUri(const std::string& uri) const;
    const OpenDocument* FindByKey(const std::string& pathKey) const;

    // Every open document, by the key of its path (PathKey).
    const std::map<std::string, OpenDocument>& Documents() const { return documents_; }

    // The text of a file: the open document's when it is open, otherwise the disk's;
    // nullopt when neither has it.
    std::optional<std::string> TextOf(const std::string& path) const;

private:
    std::map<std::string, OpenDocument> documents_;  // by path key
};
