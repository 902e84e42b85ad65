// The module as the host sees it: loaded once per test program, bound to a
// fresh stand-in host for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "format_checked.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

inline standin::module &loaded_module()
{
    static standin::module m;
    static bool loaded = m.load(standin::default_module_path());
    EXPECT_TRUE(loaded) << m.error();
    return m;
}

class module_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::settings() = {};
        ASSERT_NE(loaded_module().mcn_main, nullptr) << loaded_module().error();
        binding = standin::bind(loaded_module(), host.context());
        host.clear_calls();
        host.clear_marks();
    }

    standin::host host;
    standin::binding binding;
};
