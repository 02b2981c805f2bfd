// Signs each request of a JSON table with the reference signer and prints
// {"<name>": "<Authorization header>", ...}.
'use strict';
const fs = require('fs');
const path = require('path');

let aws4;
try {
  aws4 = require(path.join(__dirname, 'node_modules', 'aws4'));
} catch (e) {
  console.error('aws4 is not installed in ' + __dirname + ': run scripts/install-deps (npm ci there)');
  process.exit(2);
}
const pinned = require(path.join(__dirname, 'package.json')).dependencies.aws4;
const installed = require(path.join(__dirname, 'node_modules', 'aws4', 'package.json')).version;
if (installed !== pinned) {
  console.error('aws4 ' + installed + ' is installed, ' + pinned + ' is pinned: run scripts/install-deps');
  process.exit(2);
}

const table = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = {};
for (const row of table) {
  const signed = aws4.sign({
    service: 's3',
    region: row.region,
    method: row.method,
    host: row.host,
    path: row.path,
    headers: Object.assign({}, row.headers),
    body: row.body,
    extraHeadersToInclude: row.extraHeadersToInclude || {},
  }, row.credentials);
  out[row.name] = signed.headers.Authorization;
}
process.stdout.write(JSON.stringify(out));
