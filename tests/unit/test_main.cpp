#include <QCoreApplication>

#include <gtest/gtest.h>

// Some tests use Qt objects that need an application instance; none needs a display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
