// tkvercn1 before any mcn_main: it works without a host and touches none.
#include <gtest/gtest.h>

#include <cstring>

#include "standin/standin_host.h"
#include "standin/standin_module.h"

TEST(version_first, tkvercn1_needs_no_host)
{
    standin::host host;  // alive, but never handed to the module
    standin::module m;
    ASSERT_TRUE(m.load(standin::default_module_path())) << m.error();

    uint8_t buffer[208];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(m.tkvercn1(buffer), 0);
    EXPECT_TRUE(host.calls().empty());
    for (int g = 0; g < standin::GROUP_COUNT; g++)
        EXPECT_EQ(host.mark(g), 0);

    // The same bytes as the record in the image information block.
    const uint8_t *image = static_cast<const uint8_t *>(m.mcn_main(host.context(), 0));
    EXPECT_EQ(std::memcmp(buffer, image + 128, 208), 0);
}
