// Screenshot tests: a virtual X display of their own, and one application on it for the whole program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "shared_qt/aplicacao_qt.h"
#include "support/virtual_display.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const std::string pasta = std::string(ZEL_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(pasta);
    zel::teste::TelaVirtual tela(pasta + "/xvfb.log");
    ::setenv("DISPLAY", tela.Nome().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int codigo = 0;
    {
        zel::AplicacaoQt aplicacao(argc, argv);
        codigo = RUN_ALL_TESTS();
    }
    return codigo;
}
