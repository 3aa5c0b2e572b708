// The shared window pieces on the offscreen platform: one application for the whole program, made as the programs
// make it (AplicacaoQt), with the Portuguese dialog captions on top.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/dialogos.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zel::AplicacaoQt aplicacao(argc, argv);
    zel::TTraducao::ChangeValues();
    return RUN_ALL_TESTS();
}
