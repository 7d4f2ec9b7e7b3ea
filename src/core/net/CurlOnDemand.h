// libcurl and libidn2, loaded at the first exchange instead of at program start (see
// CurlOnDemand.cpp).
#pragma once

namespace quendrix {

// Starts loading libcurl on a thread of its own, once, so that the first exchange finds it
// mapped; the thread runs no code of the program.
void preloadCurl();

}  // namespace quendrix
