#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    qvn::test::dropRightsWhenAsked();
    qvn::test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return qvn::test::finishRun(RUN_ALL_TESTS());
}
