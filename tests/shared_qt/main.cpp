// The shared window pieces on the offscreen platform: one application for the whole program, made as the programs
// make it (AplicacaoQt), with the Portuguese dialog captions on top.
//
// Started as "<program> --zel-filho-qt fim-do-programa FILE", it plays a program that ends while two background
// works of its window still run: one writes FILE after a moment, the other waits 20 s on nothing; it ends with
// code 7.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"

namespace {

int FimDoPrograma(int& argc, char** argv, const std::string& arquivo) {
    zel::AplicacaoQt aplicacao(argc, argv);
    int codigo = 0;
    {
        QWidget janela;
        zel::EmSegundoPlano<int>(&janela, [] {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            return 0;
        }, [](int) {}, zel::AoSair::Abandona);
        zel::EmSegundoPlano<int>(&janela, [arquivo] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::ofstream(arquivo) << "ok";
            return 0;
        }, [](int) {});
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        codigo = aplicacao.exec();
    }
    return codigo;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::strcmp(argv[1], "--zel-filho-qt") == 0 && std::strcmp(argv[2], "fim-do-programa") == 0)
        return FimDoPrograma(argc, argv, argv[3]);
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    zel::AplicacaoQt aplicacao(argc, argv);
    zel::TTraducao::ChangeValues();
    return RUN_ALL_TESTS();
}
