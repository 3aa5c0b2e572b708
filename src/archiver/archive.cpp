#include "archiver/archive.h"

#include <zip.h>

#include <string>

namespace zel::arquivador {

namespace {

// -m1..-m5 onto zlib levels, -m3 being zip's usual 6.
constexpr int kNiveisDeflate[] = {0, 1, 3, 6, 8, 9};

std::string TextoDoCodigo(int codigo) {
    zip_error_t erro;
    zip_error_init_with_code(&erro, codigo);
    std::string texto = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    return texto;
}

bool AdicionaEntrada(zip_t* zip, const Opcoes& opcoes, const Entrada& entrada, Saida& saida) {
    zip_int64_t indice;
    if (entrada.pasta) {
        indice = zip_name_locate(zip, (entrada.nome + "/").c_str(), 0);
        if (indice < 0) indice = zip_dir_add(zip, entrada.nome.c_str(), 0);
    } else {
        zip_error_t erro;
        zip_error_init(&erro);
        // The file is opened only while zip_close writes it, so many entries hold no descriptors.
        zip_source_t* fonte = zip_source_file_create(entrada.caminho.c_str(), 0, 0, &erro);
        if (fonte == nullptr) {
            saida.Aviso(entrada.caminho, zip_error_strerror(&erro));
            zip_error_fini(&erro);
            return true;
        }
        indice = zip_file_add(zip, entrada.nome.c_str(), fonte, ZIP_FL_OVERWRITE);
        if (indice < 0) zip_source_free(fonte);
    }
    bool certo = indice >= 0 && zip_file_set_mtime(zip, indice, entrada.modificacao, 0) == 0;
    if (certo && !entrada.pasta) {
        certo = opcoes.nivel == 0 ? zip_set_file_compression(zip, indice, ZIP_CM_STORE, 0) == 0
                                  : zip_set_file_compression(zip, indice, ZIP_CM_DEFLATE, kNiveisDeflate[opcoes.nivel]) == 0;
        if (certo && opcoes.criptografa)
            certo = zip_file_set_encryption(zip, indice, ZIP_EM_AES_256, opcoes.senha.c_str()) == 0;
        if (certo) saida.Linha("Adding    " + entrada.caminho);
    }
    if (!certo) saida.Erro("Cannot add " + entrada.nome + ": " + zip_strerror(zip));
    return certo;
}

}  // namespace

bool GravaArquivo(const Opcoes& opcoes, const std::vector<Entrada>& entradas, Saida& saida) {
    int codigo = 0;
    zip_t* zip = zip_open(opcoes.arquivo.c_str(), ZIP_CREATE, &codigo);
    if (zip == nullptr) {
        saida.Erro("Cannot open archive " + opcoes.arquivo + ": " + TextoDoCodigo(codigo));
        return false;
    }
    for (const Entrada& entrada : entradas) {
        if (!AdicionaEntrada(zip, opcoes, entrada, saida)) {
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0) {
        saida.Erro("Cannot write archive " + opcoes.arquivo + ": " + zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    return true;
}

}  // namespace zel::arquivador
