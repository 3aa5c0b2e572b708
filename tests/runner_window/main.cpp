// Window tests: one application for the whole program, on the offscreen platform unless one is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shared_qt/aplicacao_qt.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    zel::AplicacaoQt aplicacao(argc, argv);
    return RUN_ALL_TESTS();
}
