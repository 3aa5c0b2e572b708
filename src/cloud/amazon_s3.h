#pragma once
// The exports of libAmazonS3.so. Every argument is a zero-terminated UTF-16 string; every result points to one
// that stays valid until the calling thread's next call of the same export (the caller copies it, never frees it).
// The library reads url_s3, ca_certificados and escala_esperas from zelbackup.conf in its own folder.
#include <cstdint>

extern "C" {
// Bucket names joined by ","; on failure the error text.
const char16_t* AmazonS3ListBuckets(const char16_t* chaveId, const char16_t* segredo, const char16_t* regiao);
// {"success":"true"|"false","error":"..."}; the object is named pasta + the local file's name.
const char16_t* AmazonS3UploadMultipart(const char16_t* chaveId, const char16_t* segredo, const char16_t* regiao,
                                        const char16_t* bucket, const char16_t* pasta, const char16_t* caminhoLocal);
// {"success":"true"|"false","error":"..."} for the object pasta + nome.
const char16_t* AmazonS3Delete(const char16_t* chaveId, const char16_t* segredo, const char16_t* regiao,
                               const char16_t* bucket, const char16_t* pasta, const char16_t* nome);
// First-level folders of the bucket joined by ","; on failure the error text. Bucket before region.
const char16_t* AmazonS3ListFolders(const char16_t* chaveId, const char16_t* segredo, const char16_t* bucket,
                                    const char16_t* regiao);
// Progress of the calling thread's uploads (AmazonS3UploadMultipart) from now on: inicio with the size of each
// request that carries the file's bytes (the whole file, or one part) before it goes, andamento with the bytes of it
// sent so far; dados is handed back to both, which must not throw. Two null functions end the reports.
typedef void (*AmazonS3Progresso)(void* dados, int64_t valor);
void AmazonS3DefineProgresso(AmazonS3Progresso inicio, AmazonS3Progresso andamento, void* dados);
}
