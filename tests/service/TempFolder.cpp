// Making and removing the temporary folder.
#include "TempFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace quendrix::service {

// mkdtemp fills in the XXXXXX in place in the string's buffer and creates the folder with mode
// 0700; the destructor removes everything, ignoring errors.
TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qdx-service-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace quendrix::service
