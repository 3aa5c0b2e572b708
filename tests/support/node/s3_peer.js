// S3 peer of the tests: s3rver (which does not check SigV4 signatures) behind an HTTPS front that checks every
// request's signature, scope, date and payload hash with the independent signer aws4, answering 403 or 400 as the
// service does. Prints "porta=N" once it listens; accepted requests are logged to standard error.
//   node s3_peer.js --pasta DIR --chave ID --segredo SECRET --regiao eu-west-1 --cert PEM --key PEM [--bucket B]...
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const aws4 = require('aws4');
const S3rver = require('s3rver');
const AWSAccount = require('s3rver/lib/models/account');

const opcoes = { bucket: [] };
for (let i = 2; i < process.argv.length; i += 2) {
  const nome = process.argv[i].replace(/^--/, '');
  if (Array.isArray(opcoes[nome])) opcoes[nome].push(process.argv[i + 1]);
  else opcoes[nome] = process.argv[i + 1];
}

function erroXml(res, status, codigo, mensagem) {
  res.writeHead(status, { 'Content-Type': 'application/xml' });
  res.end('<?xml version="1.0" encoding="UTF-8"?><Error><Code>' + codigo + '</Code><Message>' + mensagem +
          '</Message></Error>');
}

// Returns null when the request is signed right, else [status, code, message].
function verifica(req, corpo) {
  const autorizacao = req.headers.authorization || '';
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([a-z0-9;-]+), ?Signature=([0-9a-f]{64})$/.exec(autorizacao);
  if (!m) return [403, 'AccessDenied', 'Missing or malformed SigV4 Authorization header'];
  const [, chave, dia, regiao, assinados, assinatura] = m;
  if (chave !== opcoes.chave) return [403, 'InvalidAccessKeyId', 'The AWS Access Key Id you provided does not exist in our records.'];
  if (regiao !== opcoes.regiao)
    return [400, 'AuthorizationHeaderMalformed', "the region '" + regiao + "' is wrong; expecting '" + opcoes.regiao + "'"];
  const nomes = assinados.split(';');
  for (const obrigatorio of ['host', 'x-amz-date', 'x-amz-content-sha256'])
    if (!nomes.includes(obrigatorio)) return [403, 'AccessDenied', obrigatorio + ' must be signed'];
  const data = req.headers['x-amz-date'] || '';
  const momento = Date.parse(data.replace(/^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/, '$1-$2-$3T$4:$5:$6Z'));
  if (!data.startsWith(dia) || !(Math.abs(Date.now() - momento) < 15 * 60 * 1000))
    return [403, 'RequestTimeTooSkewed', 'The difference between the request time and the current time is too large.'];
  const hash = req.headers['x-amz-content-sha256'];
  if (hash !== 'UNSIGNED-PAYLOAD' && hash !== crypto.createHash('sha256').update(corpo).digest('hex'))
    return [400, 'XAmzContentSHA256Mismatch', 'The provided x-amz-content-sha256 header does not match what was computed.'];
  const cabecalhos = {};
  const incluir = {};
  for (const nome of nomes) {
    if (req.headers[nome] === undefined) return [403, 'AccessDenied', 'signed header ' + nome + ' missing'];
    cabecalhos[nome] = req.headers[nome];
    incluir[nome] = true;
  }
  const assinado = aws4.sign({ method: req.method, host: req.headers.host, path: req.url, headers: cabecalhos,
                               service: 's3', region: regiao, extraHeadersToInclude: incluir },
                             { accessKeyId: opcoes.chave, secretAccessKey: opcoes.segredo });
  const esperada = /Signature=([0-9a-f]+)/.exec(assinado.headers.Authorization)[1];
  if (esperada !== assinatura)
    return [403, 'SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided.'];
  return null;
}

async function principal() {
  AWSAccount.DUMMY_ACCOUNT.createKeyPair(opcoes.chave, opcoes.segredo);
  const s3 = new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory: opcoes.pasta,
                          configureBuckets: opcoes.bucket.map((name) => ({ name })) });
  const { port: portaS3 } = await s3.run();

  const frente = https.createServer(
    { cert: fs.readFileSync(opcoes.cert), key: fs.readFileSync(opcoes.key), minVersion: 'TLSv1.2' },
    (req, res) => {
      const partes = [];
      req.on('data', (p) => partes.push(p));
      req.on('end', () => {
        const corpo = Buffer.concat(partes);
        const recusa = verifica(req, corpo);
        if (recusa) {
          process.stderr.write('RECUSADO ' + req.method + ' ' + req.url + ' ' + recusa[1] + '\n');
          return erroXml(res, ...recusa);
        }
        process.stderr.write(req.method + ' ' + req.url + '\n');
        const headers = Object.assign({}, req.headers, { 'content-length': corpo.length });
        delete headers['transfer-encoding'];
        const repasse = http.request({ host: '127.0.0.1', port: portaS3, method: req.method, path: req.url, headers },
          (r) => {
            res.writeHead(r.statusCode, r.headers);
            r.pipe(res);
          });
        repasse.on('error', (e) => erroXml(res, 500, 'InternalError', e.message));
        repasse.end(corpo);
      });
    });
  frente.listen(0, '127.0.0.1', () => process.stdout.write('porta=' + frente.address().port + '\n'));
}

principal().catch((e) => {
  process.stderr.write(String(e && e.stack || e) + '\n');
  process.exit(1);
});
