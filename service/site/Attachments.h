// The documents that the technical channel offers for download: a data sheet the browser shows
// itself (PDF), an installation guide (DOC) and a price list (XLS).
#pragma once

#include <string_view>
#include <vector>

namespace quendrix::service {

struct Attachment {
    std::string_view name;   // the file name in the address and in the download
    std::string_view title;  // the link's text
    std::string_view type;   // the content type
    bool inlineShown;        // sent to be shown in the browser rather than saved
    std::string_view bytes;
};

const std::vector<Attachment>& attachments();
// The attachment of that exact name, or null.
const Attachment* findAttachment(std::string_view name);

}  // namespace quendrix::service
