// Signs one request with aws4 and prints its Authorization header (an independent signer for the tests).
//   node assina_aws4.js '{"metodo":"GET","caminho":"/b/k?x=1","cabecalhos":{...},"servico":"s3","regiao":"...",
//                        "chaveId":"...","segredo":"..."}'
'use strict';
const aws4 = require('aws4');
const r = JSON.parse(process.argv[2]);
const incluir = {};
for (const nome of Object.keys(r.cabecalhos)) incluir[nome.toLowerCase()] = true;
const assinado = aws4.sign({ method: r.metodo, path: r.caminho, headers: r.cabecalhos, service: r.servico,
                             region: r.regiao, extraHeadersToInclude: incluir, host: r.cabecalhos.host },
                           { accessKeyId: r.chaveId, secretAccessKey: r.segredo });
process.stdout.write(assinado.headers.Authorization);
