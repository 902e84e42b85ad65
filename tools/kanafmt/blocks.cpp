#include "tools/kanafmt/blocks.h"

block_packer::block_packer(descriptor_form form, size_t block_size) : form_(form), block_size_(block_size) {}

void block_packer::take(std::string_view piece, bool unframed, std::string &ready)
{
    if (unframed) {
        end_block(ready);
        ready.append(piece);
        return;
    }
    if (!block_.empty() && block_.size() + piece.size() > block_size_)
        end_block(ready);
    if (block_.empty())
        block_.append(DESCRIPTOR, '\0');
    block_.append(piece);
    // A block that is full, or holds a record longer than a block, is done.
    if (block_.size() >= block_size_)
        end_block(ready);
}

void block_packer::finish(std::string &ready)
{
    end_block(ready);
}

void block_packer::end_block(std::string &ready)
{
    if (block_.empty())
        return;
    const size_t length = block_.size() - (form_.data_rule ? DESCRIPTOR : 0);
    auto *p = reinterpret_cast<uint8_t *>(block_.data());
    if (length <= LONGEST_SHORT_BLOCK) {
        p[0] = static_cast<uint8_t>(length >> 8);
        p[1] = static_cast<uint8_t>(length);
        p[2] = p[3] = 0;
    } else {
        p[0] = static_cast<uint8_t>(0x80 | (length >> 24));
        p[1] = static_cast<uint8_t>(length >> 16);
        p[2] = static_cast<uint8_t>(length >> 8);
        p[3] = static_cast<uint8_t>(length);
    }
    ready.append(block_);
    block_.clear();
}

