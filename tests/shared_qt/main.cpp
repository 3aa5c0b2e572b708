// The shared window pieces on the offscreen platform: one application for the whole program, made as the programs
// make it (AplicacaoQt), with the Portuguese dialog captions on top.
//
// Started as "<program> --zel-filho-qt fim-do-programa FILE", it plays a program that ends while three background
// works of its window still run: one writes FILE after a moment, one left at the end waits 20 s on nothing, and one
// left at the end writes FILE.mudanca within a change it has begun; after the end it tries to begin a change and
// writes FILE.tarde if it may. It ends with code 7.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"

namespace {

int FimDoPrograma(int& argc, char** argv, const std::string& arquivo) {
    using namespace std::chrono_literals;
    int codigo = 0;
    {
        zel::AplicacaoQt aplicacao(argc, argv);
        QWidget janela;
        zel::EmSegundoPlano<int>(&janela, [] {
            std::this_thread::sleep_for(20s);
            return 0;
        }, [](int) {}, zel::AoSair::Abandona);
        // The work that is waited for ends only once the change has begun, so the end cannot pass before it.
        auto comecou = std::make_shared<std::atomic<bool>>(false);
        zel::EmSegundoPlano<int>(&janela, [arquivo, comecou] {
            for (int i = 0; i < 500 && !*comecou; ++i) std::this_thread::sleep_for(10ms);
            std::ofstream(arquivo) << "ok";
            return 0;
        }, [](int) {});
        zel::EmSegundoPlano<int>(&janela, [arquivo, comecou] {
            zel::MudancaEmCurso mudanca;
            if (!mudanca.Comeca()) return 0;
            *comecou = true;
            std::this_thread::sleep_for(500ms);
            std::ofstream(arquivo + ".mudanca") << "ok";
            return 0;
        }, [](int) {}, zel::AoSair::Abandona);
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        codigo = aplicacao.exec();
    }
    zel::MudancaEmCurso tarde;
    if (tarde.Comeca()) std::ofstream(arquivo + ".tarde") << "x";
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
