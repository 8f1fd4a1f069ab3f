/*
 * Maps a WAVE file, lets LocateWaveChunks check it, and keeps pointers to the header, the "fmt "
 * chunk and the samples, all inside that one mapping. Every getter relies on the state a
 * successful OpenForRead leaves behind, and Release puts the handler back to null pointers and
 * zero sizes.
 */
#include "fzctrl/convert/CWaveFileHandler.h"

#include "fzctrl/convert/WaveChunkLocator.h"

#include <algorithm>
#include <cassert>

namespace fz {

CWaveFileHandler::~CWaveFileHandler() {
    Release();
}

void CWaveFileHandler::Release() {
    // The mapping goes first. The pointers into it are cleared right after, so the asserts catch
    // any later use of a closed file.
    m_mapper.reset();
    m_samples = nullptr;
    m_riffHeader = nullptr;
    m_fmtChunk = nullptr;
    m_dataChunk = nullptr;
    m_fmtSize = 0;
    m_dataSize = 0;
}

void CWaveFileHandler::OpenForRead(const std::string& path) {
    Release();
    m_mapper = std::make_unique<CMemoryMapper>();
    if (!m_mapper->Open(path)) {
        // The handler is released before the throw, so a failed open leaves no partial state
        // behind.
        Release();
        throw CWaveFileError(kWaveErrorMapping);
    }
    const std::uint8_t* p = m_mapper->Data();
    const WaveLocateResult located = LocateWaveChunks(p, m_mapper->Size());
    if (located.error != nullptr) {
        Release();
        throw CWaveFileError(located.error);
    }
    m_riffHeader = p;
    m_fmtChunk = reinterpret_cast<const RiffChunkHeader*>(p + located.chunks.fmtOffset);
    m_dataChunk = reinterpret_cast<const RiffChunkHeader*>(p + located.chunks.dataOffset);
    m_samples = p + located.chunks.dataOffset + sizeof(RiffChunkHeader);
    m_fmtSize = located.chunks.fmtSize;
    m_dataSize = located.chunks.dataSize;
}

const RiffChunkHeader* CWaveFileHandler::GetFmt(std::uint32_t& size) const {
    assert(m_fmtChunk != nullptr && "GetFmt needs a successful OpenForRead");
    // No wrap: a body longer than 16 bytes ends before the "data" header inside a file below
    // 4 GiB.
    size = m_fmtSize + static_cast<std::uint32_t>(sizeof(RiffChunkHeader));
    return m_fmtChunk;
}

void CWaveFileHandler::ReleaseDataBefore(std::uint32_t offset) const {
    assert(m_samples != nullptr && "ReleaseDataBefore needs a successful OpenForRead");
    // The sample offset becomes an offset in the file. With samples starting at byte 44, offset
    // 8192 asks the mapper to release everything before byte 8236; with 4096-byte pages, that
    // drops the first 8192 bytes.
    m_mapper->ReleaseBefore(static_cast<std::size_t>(m_samples - m_mapper->Data()) +
                            std::min(offset, m_dataSize));
}

const std::uint8_t* CWaveFileHandler::GetData(std::uint32_t& size) const {
    assert(m_samples != nullptr && "GetData needs a successful OpenForRead");
    size = m_dataSize;
    return m_samples;
}

} // namespace fz
