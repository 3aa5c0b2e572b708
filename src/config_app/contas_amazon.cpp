/*
 * Fetches the bucket names a key pair can see, checks them, and keeps this computer's rows in
 * tb_amazons3_contas. The text returned by the ListaBucketsS3 function goes to LeBuckets, which
 * decides whether it is a name list or an error text. DestinosDaContaS3 is the count to ask for
 * before ExcluiContaS3, because the delete makes no such check itself.
 */
#include "config_app/contas_amazon.h"

#include <QString>

#include "cloud/amazon_s3.h"
#include "shared/database.h"
#include "shared/text.h"

namespace zel {
namespace {

// Bucket names hold letters, digits, dots, hyphens and (in old buckets) underscores; an error text never passes.
bool NomeDeBucket(const std::string& nome) {
    // "ab" is refused for its length, and "Access Denied" for its space.
    if (nome.size() < 3 || nome.size() > 255) return false;
    for (const char c : nome)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

}  // namespace

ListaBucketsS3 ListaBucketsDaBiblioteca() {
    return [](const std::string& chaveId, const std::string& segredo, const std::string& regiao) {
        const std::u16string c = QString::fromStdString(chaveId).toStdU16String();
        const std::u16string s = QString::fromStdString(segredo).toStdU16String();
        const std::u16string r = QString::fromStdString(regiao).toStdU16String();
        // The pointers handed over stay valid because c, s and r live until the lambda returns. A
        // null result becomes an empty text, which LeBuckets accepts as a list without buckets.
        const char16_t* resultado = AmazonS3ListBuckets(c.c_str(), s.c_str(), r.c_str());
        return resultado ? QString::fromStdU16String(resultado).toStdString() : std::string();
    };
}

bool LeBuckets(const std::string& texto, std::vector<std::string>& buckets, std::string& erro) {
    buckets.clear();
    if (texto.empty()) return true;
    std::vector<std::string> partes;
    Split(',', texto, partes);
    for (const std::string& parte : partes) {
        if (!NomeDeBucket(parte)) {
            // One bad piece rejects the whole text, so names already taken from it are dropped and
            // the caller never gets half a list.
            buckets.clear();
            erro = texto;
            return false;
        }
        buckets.push_back(parte);
    }
    return true;
}

void GravaContaS3(Conexao& banco, const std::string& idComputador, const NovaContaS3& conta) {
    banco.Executa("insert into tb_amazons3_contas (id_computador, region, accesskeyid, secretaccesskey, bucket) "
                  "values (?, ?, ?, ?, ?)",
                  {idComputador, conta.regiao, conta.chaveId, conta.segredo, conta.bucket});
}

int DestinosDaContaS3(Conexao& banco, const std::string& idComputador, int id_amazons3_conta) {
    // The join restricts the count to tasks of this computer. It counts destination rows, so two
    // destinations of one task count as 2.
    return static_cast<int>(banco
                                .Escalar("select count(*) from tb_tarefas_destinos_nuvem d join tb_tarefas t on "
                                         "t.id_tarefa = d.id_tarefa where t.id_computador = ? and "
                                         "d.id_amazons3_conta = ?",
                                         {idComputador, id_amazons3_conta})
                                .AsInteger());
}

void ExcluiContaS3(Conexao& banco, const std::string& idComputador, int id_amazons3_conta) {
    // The computer id in the condition keeps an id that belongs to another computer from deleting
    // its row.
    banco.Executa("delete from tb_amazons3_contas where id_amazons3_conta = ? and id_computador = ?",
                  {id_amazons3_conta, idComputador});
}

}  // namespace zel
