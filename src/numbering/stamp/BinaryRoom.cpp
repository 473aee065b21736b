// SPDX-License-Identifier: MIT
// Binary data of any layout: the data bytes are the file's bytes from the data start on.
#include "numbering/ImageSite.h"
#include "numbering/stamp/LayoutRoom.h"

namespace {

class Binary final : public DataCoding {
public:
    explicit Binary(std::uint64_t dataStart) : m_dataStart(dataStart) {}
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Locate(std::uint64_t d0, std::uint64_t d1) override
    {
        return std::pair{m_dataStart + d0, m_dataStart + d1};
    }
    void Decode(const std::vector<unsigned char>& raw, std::vector<unsigned char>& data) override { data = raw; }
    void Encode(std::vector<unsigned char>& raw, const std::vector<unsigned char>& data) override { raw = data; }

private:
    std::uint64_t m_dataStart;
};

} // namespace

std::unique_ptr<ImageRoom> BinaryRoom(const RoomPlace& place)
{
    return LayoutRoom(place, std::make_unique<Binary>(place.site.dataStart));
}
