/*
 * Wraps one platform mapped file and refuses any file whose size does not fit 32 bits, so Size()
 * can narrow it without loss; a sequential reader can hand back the pages it has passed.
 */
#include "fzctrl/convert/CMemoryMapper.h"

#include <algorithm>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace fz {

CMemoryMapper::~CMemoryMapper() {
    Close();
}

bool CMemoryMapper::Open(const std::string& path) {
    if (!m_file.Open(path))
        return false;
    if (m_file.Size() > std::numeric_limits<std::uint32_t>::max()) {
        m_file.Close();
        return false;
    }
    return true;
}

void CMemoryMapper::ReleaseBefore(std::size_t offset) const {
    const std::uint8_t* base = m_file.Data();
    const long page = sysconf(_SC_PAGESIZE);
    if (base == nullptr || page <= 0)
        return;
    // The view starts on a page; only pages wholly before `offset` go.
    const std::size_t bytes = std::min<std::size_t>(offset, m_file.Size()) /
                              static_cast<std::size_t>(page) * static_cast<std::size_t>(page);
    // Only whole pages are released. With 4096-byte pages, an offset of 10000 releases the first
    // 8192 bytes, and an offset of 4095 releases nothing.
    if (bytes > 0)
        madvise(const_cast<std::uint8_t*>(base), bytes, MADV_DONTNEED);
}

void CMemoryMapper::Close() {
    m_file.Close();
}

} // namespace fz
