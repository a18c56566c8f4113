// The DOS memory chain: memory control blocks in conventional memory,
// first-fit allocation, free, resize, and the DOS error codes of a damaged
// chain or too little memory.
#include <algorithm>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace dos_detail;

// Follows the chain upward from the first MCB, each next one lying at mcb + 1 + size: an MCB at
// 1000h with size 20h describes the block at 1001h and leads to 1021h. Only a 'Z' makes the chain
// intact; on a bad signature the blocks found so far are still returned, and Free and Resize can
// work on those.
Dos::Chain Dos::WalkChain() const {
    Chain chain;
    const Memory& memory = machine_.memory;
    // Held in 32 bits because a size of FFFFh adds 10000h, which in 16 bits would be no step at
    // all and the walk would never end.
    std::uint32_t mcb = kFirstMcb;
    while (mcb < kMemoryTop) {
        auto segment = std::uint16_t(mcb);
        std::uint8_t signature = memory.Read8(segment, kMcbSignature);
        if (signature != kMore && signature != kLast) return chain;
        std::uint16_t size = memory.Read16(segment, kMcbSize);
        chain.blocks.push_back({std::uint16_t(mcb + 1), size, memory.Read16(segment, kMcbOwner)});
        chain.last.push_back(signature == kLast);
        if (signature == kLast) {
            chain.intact = true;
            return chain;
        }
        mcb += 1u + size;
    }
    return chain;  // ran past the top of conventional memory without a 'Z'
}

std::vector<Dos::BlockInfo> Dos::Blocks() const { return WalkChain().blocks; }

// Merges every run of adjacent free blocks into one; stops at damage.
void Dos::Consolidate() {
    Memory& memory = machine_.memory;
    std::uint32_t mcb = kFirstMcb;
    while (mcb < kMemoryTop) {
        auto segment = std::uint16_t(mcb);
        std::uint8_t signature = memory.Read8(segment, kMcbSignature);
        if (signature != kMore) return;  // the last block, or damage
        // The neighbour is checked for range and signature before its size and owner are used, so
        // damaged bytes are not merged into a block.
        std::uint32_t next = mcb + 1u + memory.Read16(segment, kMcbSize);
        if (next >= kMemoryTop) return;
        auto nextSegment = std::uint16_t(next);
        std::uint8_t nextSignature = memory.Read8(nextSegment, kMcbSignature);
        if (nextSignature != kMore && nextSignature != kLast) return;
        if (memory.Read16(segment, kMcbOwner) == 0 && memory.Read16(nextSegment, kMcbOwner) == 0) {
            // The neighbour's MCB becomes usable space too: free blocks of 5 and 10 paragraphs
            // merge into one of 16.
            std::uint32_t merged = next - mcb + memory.Read16(nextSegment, kMcbSize);
            memory.Write16(segment, kMcbSize, std::uint16_t(merged));
            // If the absorbed block was the last, its 'Z' has to move here, or the chain would
            // lose its end.
            memory.Write8(segment, kMcbSignature, nextSignature);
            continue;  // the merged block may meet another free one
        }
        mcb = next;
    }
}

// Cuts the block behind `mcb` to `paragraphs`; the rest becomes a free block.
void Dos::SplitBlock(std::uint16_t mcb, std::uint16_t paragraphs) {
    // The new MCB takes one paragraph of the remainder: 100 cut to 30 leaves 69 free, and 30 + 1 +
    // 69 is 100 again. Cutting off a single paragraph leaves a free block of size 0, a bare MCB. A
    // block already small enough is not touched.
    Memory& memory = machine_.memory;
    std::uint16_t size = memory.Read16(mcb, kMcbSize);
    if (paragraphs >= size) return;
    std::uint8_t signature = memory.Read8(mcb, kMcbSignature);
    auto rest = std::uint16_t(mcb + 1 + paragraphs);
    for (std::uint16_t i = 0; i < 16; ++i) memory.Write8(rest, i, 0);
    // The remainder ends where the old block ended, so it inherits the signature, while the front
    // block now always has a follower.
    memory.Write8(rest, kMcbSignature, signature);
    memory.Write16(rest, kMcbOwner, 0);
    memory.Write16(rest, kMcbSize, std::uint16_t(size - paragraphs - 1));
    memory.Write8(mcb, kMcbSignature, kMore);
    memory.Write16(mcb, kMcbSize, paragraphs);
}

// First fit: the lowest free block that is large enough is cut to size and given to Owner(). On
// failure the result carries the largest free block, which LoadProgram uses to size its own
// request.
DosMemoryResult Dos::AllocateBlock(std::uint16_t paragraphs) {
    if (!WalkChain().intact) return {dos_error::kMcbDestroyed, 0, 0};
    Consolidate();
    // Walked a second time because merging may have removed blocks from the first list.
    Chain chain = WalkChain();
    std::uint16_t largest = 0;
    for (const BlockInfo& block : chain.blocks) {
        if (block.owner != 0) continue;
        if (block.paragraphs >= paragraphs) {
            auto mcb = std::uint16_t(block.segment - 1);
            SplitBlock(mcb, paragraphs);
            machine_.memory.Write16(mcb, kMcbOwner, Owner());
            return {0, block.segment, 0};
        }
        largest = std::max(largest, block.paragraphs);
    }
    return {dos_error::kInsufficientMemory, 0, largest};
}

DosMemoryResult Dos::Allocate(std::uint16_t paragraphs) {
    machine_.Elapse(1);
    return AllocateBlock(paragraphs);
}

// The segment must be exactly the start of a listed block. A damaged chain matters only when the
// block is not found before the damage.
DosMemoryResult Dos::FreeBlock(std::uint16_t segment) {
    Chain chain = WalkChain();
    auto found = std::find_if(chain.blocks.begin(), chain.blocks.end(),
                              [&](const BlockInfo& block) { return block.segment == segment; });
    if (found == chain.blocks.end()) {
        return {chain.intact ? dos_error::kInvalidBlock : dos_error::kMcbDestroyed, 0, 0};
    }
    machine_.memory.Write16(std::uint16_t(segment - 1), kMcbOwner, 0);
    Consolidate();
    return {0, 0, 0};
}

DosMemoryResult Dos::Free(std::uint16_t segment) {
    machine_.Elapse(1);
    return FreeBlock(segment);
}

DosMemoryResult Dos::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
    machine_.Elapse(1);
    Chain chain = WalkChain();
    auto found = std::find_if(chain.blocks.begin(), chain.blocks.end(),
                              [&](const BlockInfo& block) { return block.segment == segment; });
    if (found == chain.blocks.end()) {
        return {chain.intact ? dos_error::kInvalidBlock : dos_error::kMcbDestroyed, 0, 0};
    }
    Memory& memory = machine_.memory;
    auto mcb = std::uint16_t(segment - 1);
    // The block is the caller's from now on, so merging leaves it alone.
    if (found->owner == 0) memory.Write16(mcb, kMcbOwner, Owner());
    Consolidate();

    // Free blocks are merged by now, so looking at the one neighbour is enough to find all the
    // room for growth.
    std::uint16_t size = memory.Read16(mcb, kMcbSize);
    if (paragraphs > size) {
        std::uint32_t available = size;
        std::uint32_t next = std::uint32_t(mcb) + 1u + size;
        bool nextFree = memory.Read8(mcb, kMcbSignature) == kMore && next < kMemoryTop &&
                        memory.Read16(std::uint16_t(next), kMcbOwner) == 0;
        if (nextFree) available += 1u + memory.Read16(std::uint16_t(next), kMcbSize);
        if (paragraphs > available) {
            return {dos_error::kInsufficientMemory, 0, std::uint16_t(available)};
        }
        // Reached only with a free neighbour, since otherwise available equals size and the
        // request has failed. The neighbour is swallowed whole and the surplus cut off again: 10
        // paragraphs beside a free 20 make 31, and a resize to 15 leaves 15 free.
        memory.Write8(mcb, kMcbSignature, memory.Read8(std::uint16_t(next), kMcbSignature));
        memory.Write16(mcb, kMcbSize, std::uint16_t(available));
    }
    SplitBlock(mcb, paragraphs);
    // After shrinking, the piece cut off may touch a free block behind it.
    Consolidate();
    return {0, segment, 0};
}

}  // namespace pc
