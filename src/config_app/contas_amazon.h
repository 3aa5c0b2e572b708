#pragma once
// This computer's Amazon S3 accounts: the bucket list of a key pair, and the rows the account window writes.
#include <functional>
#include <string>
#include <vector>

namespace zel {

class Conexao;

// Lists the buckets a key pair sees in a region: the library's text (names joined by ",", or its error text).
using ListaBucketsS3 =
    std::function<std::string(const std::string& chaveId, const std::string& segredo, const std::string& regiao)>;
// AmazonS3ListBuckets of libAmazonS3.so.
ListaBucketsS3 ListaBucketsDaBiblioteca();

// The bucket names of the library's text; false (erro = the text) when the text is not a list of bucket names.
bool LeBuckets(const std::string& texto, std::vector<std::string>& buckets, std::string& erro);

struct NovaContaS3 {
    std::string regiao;
    std::string chaveId;
    std::string segredo;
    std::string bucket;
};
// Inserts the account; throws ErroBanco.
void GravaContaS3(Conexao& banco, const std::string& idComputador, const NovaContaS3& conta);
// The cloud destinations of this computer's tasks that use the account.
int DestinosDaContaS3(Conexao& banco, const std::string& idComputador, int id_amazons3_conta);
// Deletes the account row of this computer with that key (none: nothing happens).
void ExcluiContaS3(Conexao& banco, const std::string& idComputador, int id_amazons3_conta);

}  // namespace zel
