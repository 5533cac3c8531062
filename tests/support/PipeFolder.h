#pragma once
#include <filesystem>

#include "tests/support/TempDir.h"

namespace QLTEST {

// A runtime folder of the test's own for the pipes' sockets, open to every user
// (0755) so that client processes under other users reach it; pinned for the
// life of the object, so that neither /run nor another test's sockets are touched.
class PipeFolder {
public:
    PipeFolder();
    ~PipeFolder();
    PipeFolder(const PipeFolder&) = delete;
    PipeFolder& operator=(const PipeFolder&) = delete;

    // The pinned folder; its parent is a private scratch folder of the test, open
    // to every user as well.
    std::filesystem::path Path() const { return m_dir.Path() / "run"; }
    std::filesystem::path Scratch() const { return m_dir.Path(); }

private:
    TempDir m_dir;
};

} // namespace QLTEST
