#pragma once

// An empty list and scripted answers for the tests of the list tools.

#include "document/poi_store.h"
#include "services/user_io.h"

#include <gtest/gtest.h>

namespace qvn::test {

template <class Io = ScriptedUserIo> class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
    }
    void TearDown() override {
        setUserIo(nullptr);
        Reset_Document();
    }
    Io io;
};

} // namespace qvn::test
