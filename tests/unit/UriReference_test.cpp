// Location values resolved against the URL they came with.
#include "net/UriReference.h"

#include <gtest/gtest.h>

#include <utility>

namespace quendrix {
namespace {

using Case = std::pair<const char*, const char*>;

// The base has two directory segments before its last segment, a parameter on that segment and a
// query. Each case then tests one rule. A reference with its own scheme is kept. An empty
// reference gives the base without a fragment. Dot segments are removed only from the path, so the
// query and fragment cases keep "/./" and "/../". A ".." past the root stops at "/".
TEST(UriReference, ResolvesThePublishedExamples)
{
    const Case cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // The base's own scheme reads as absent, the backward-compatible choice.
        {"http:g", "http://a/b/c/g"},
    };
    // Every reference is resolved against the same base; streaming the reference into the failure
    // message names the failing case.
    for (const auto& [reference, target] : cases)
        EXPECT_EQ(resolveReference("http://a/b/c/d;p?q", reference), target) << reference;
}

TEST(UriReference, ResolvesWhatServicesSend)
{
    // This base has a port and a query. A fragment alone keeps that query, while a query replaces
    // it. Spaces and bytes outside plain ASCII are percent-encoded with upper-case hex, but
    // existing escapes, "|" and "," stay. The scheme is lower-cased while the host keeps its case.
    // "1a:b" is a relative path, because a scheme cannot start with a digit.
    const Case cases[] = {
        {"#sec", "http://h:1/x/page?k=1#sec"},
        {"?k=2#sec", "http://h:1/x/page?k=2#sec"},
        {"", "http://h:1/x/page?k=1"},
        {"other page?q=a b#c d", "http://h:1/x/other%20page?q=a%20b#c%20d"},
        {"/\xe4\xbf\xa1\xe6\x81\xaf?\xe6\x9c\x8d=\"<x>\"",
         "http://h:1/%E4%BF%A1%E6%81%AF?%E6%9C%8D=%22%3Cx%3E%22"},
        {"/a`{b}\t\x7f", "http://h:1/a%60%7Bb%7D%09%7F"},
        {"/keep%20escaped?x=%7C|y&z=1,2", "http://h:1/keep%20escaped?x=%7C|y&z=1,2"},
        {"HTTP://Other:2/p", "http://Other:2/p"},
        {"https://other/p", "https://other/p"},
        {"//other:2", "http://other:2"},
        {"a:b/c", "a:b/c"},
        {"1a:b", "http://h:1/x/1a:b"},
        {"../../../..", "http://h:1/"},
    };
    for (const auto& [reference, target] : cases)
        EXPECT_EQ(resolveReference("http://h:1/x/page?k=1", reference), target) << reference;
}

// With no path on the base, a merged path gains a leading "/", while a query-only reference keeps
// the empty path.
TEST(UriReference, MergesWithTheEmptyPathOfAHostOnlyBase)
{
    EXPECT_EQ(resolveReference("http://h:1", "g?y"), "http://h:1/g?y");
    EXPECT_EQ(resolveReference("http://h:1", "?y"), "http://h:1?y");
}

}  // namespace
}  // namespace quendrix
