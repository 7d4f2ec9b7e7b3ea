// Resolving a URI reference, such as a Location field, against the URL it came with.
#pragma once

#include <string>

namespace quendrix {

// The target URL of reference read against base, by the algorithm of RFC 3986 section 5.2,
// with a scheme equal to the base's read as absent, as browsers do. The fragment stays on.
// Bytes a browser escapes in path, query and fragment (controls, space, non-ASCII, and
// " < > ` { }) come out percent-encoded; the authority comes out as written.
std::string resolveReference(const std::string& base, const std::string& reference);

}  // namespace quendrix
