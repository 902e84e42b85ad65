// For tests of the module's inner functions: a fresh stand-in host, kept as
// the module's host context, with the calling thread's settings reset.
#pragma once

#include <gtest/gtest.h>

#include "host/host.h"
#include "standin/standin_host.h"

class host_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::settings() = {};
        host_keep_context(static_cast<host_context *>(host.context()));
    }

    standin::host host;
};
