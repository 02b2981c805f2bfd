#!/usr/bin/env node
// Runs independent clients of the realtime channel protocol against menolia-standin:
//   node conformance.js PATH_TO_MENOLIA_STANDIN
// The browser client connects over WebSocket and TLS, subscribes the sharer's private channel
// through the API's "auth_pusher", receives an announced partner message and honours the close
// codes; the server library's signatures equal the stand-in's. Exit status 0 when all hold.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const here = __dirname;

function fail(message) {
  console.error('conformance: ' + message);
  process.exit(1);
}

function requireInstalled() {
  const lock = path.join(here, 'package-lock.json');
  const installed = path.join(here, 'node_modules', '.installed-lock.json');
  let same = false;
  try {
    same = fs.readFileSync(lock, 'utf8') === fs.readFileSync(installed, 'utf8');
  } catch (e) {
    same = false;
  }
  if (!same) fail('the pinned clients are not installed in ' + here + ' (run scripts/install-deps)');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, test, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (test()) return;
    await sleep(20);
  }
  throw new Error('timed out waiting for ' + what);
}

async function form(url, fields, headers = {}) {
  const response = await fetch(url, {
    method: 'POST',
    headers: Object.assign({ 'Content-Type': 'application/x-www-form-urlencoded' }, headers),
    body: new URLSearchParams(fields).toString(),
  });
  return { status: response.status, body: await response.text() };
}

// ---- The driver: starts the stand-in, then the clients with its authority trusted. ----------

async function drive(standin) {
  requireInstalled();
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'menolia-realtime-'));
  const child = spawn(standin, ['--data', data, '--now', '1522674000'], { stdio: ['ignore', 'ignore', 'inherit'] });
  let code = 1;
  try {
    const services = path.join(data, 'services.json');
    await waitFor('the stand-in', () => fs.existsSync(services) || child.exitCode !== null, 20000);
    if (!fs.existsSync(services)) throw new Error('the stand-in ended without its services file');
    const info = Object.assign(JSON.parse(fs.readFileSync(path.join(data, 'realtime.json'), 'utf8')),
                               { host: JSON.parse(fs.readFileSync(services, 'utf8')).host });
    const infoFile = path.join(data, 'conformance.json');
    fs.writeFileSync(infoFile, JSON.stringify(info));
    const clients = spawn(process.execPath, [__filename, '--clients', infoFile], {
      stdio: 'inherit',
      env: Object.assign({}, process.env, { NODE_EXTRA_CA_CERTS: info.caFile }),
    });
    code = await new Promise((resolve) => clients.on('exit', (c) => resolve(c === null ? 1 : c)));
  } catch (e) {
    console.error('conformance: ' + e.message);
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
    fs.rmSync(data, { recursive: true, force: true });
  }
  process.exit(code);
}

// ---- The clients ----------------------------------------------------------------------------

async function login(host, email, password) {
  const reply = await form(host + 'sessions.json', { email, password });
  const token = JSON.parse(reply.body).response.token;
  if (!token) throw new Error('no token for ' + email);
  return token;
}

function connect(info, secure, token, key = info.key) {
  const Pusher = require(path.join(here, 'node_modules', 'pusher-js'));
  const [, port] = (secure ? info.wssHost : info.wsHost).split(':');
  const options = {
    wsHost: '127.0.0.1',
    forceTLS: secure,
    enabledTransports: ['ws'],
    disableStats: true,
    cluster: 'x',
    channelAuthorization: {
      endpoint: info.host + 'auth_pusher',
      transport: 'ajax',
      headers: { 'X-Qvbackup-Auth-Token': token },
    },
  };
  options[secure ? 'wssPort' : 'wsPort'] = Number(port);
  const client = new Pusher(key, options);
  client.states = [];
  client.connection.bind('state_change', (s) => client.states.push(s.current));
  return client;
}

async function channelRoundTrip(info, secure, token) {
  const label = secure ? 'wss' : 'ws';
  const client = connect(info, secure, token);
  try {
    await waitFor(label + ' connection', () => client.connection.state === 'connected');
    const channel = client.subscribe('private-channel-user-42');
    let subscribed = false;
    let refused = null;
    const messages = [];
    channel.bind('pusher:subscription_succeeded', () => (subscribed = true));
    channel.bind('pusher:subscription_error', (e) => (refused = e));
    channel.bind('companion-message-create', (data) => messages.push(data));
    await waitFor(label + ' subscription', () => subscribed || refused);
    if (!subscribed) throw new Error(label + ': subscription refused ' + JSON.stringify(refused));

    const reply = await form(info.host + 'control/companion_message', { from: 'viewer@example.com', content: 'Hi ' + label });
    if (reply.status !== 200 || JSON.parse(reply.body).announced !== 1) throw new Error(label + ': not announced: ' + reply.body);
    await waitFor(label + ' event', () => messages.length === 1);
    const message = messages[0].companion_message;
    if (!message || message.content !== 'Hi ' + label || message.to_user.id !== 42)
      throw new Error(label + ': unexpected event ' + JSON.stringify(messages[0]));
    console.log('ok ' + label + ': connected, subscribed, event received');
  } finally {
    client.disconnect();
  }
}

async function forgedToken(info) {
  const client = connect(info, true, 'token-forged');
  try {
    await waitFor('connection', () => client.connection.state === 'connected');
    const channel = client.subscribe('private-channel-user-42');
    let outcome = null;
    channel.bind('pusher:subscription_succeeded', () => (outcome = 'subscribed'));
    channel.bind('pusher:subscription_error', (e) => (outcome = e));
    await waitFor('refusal', () => outcome);
    if (outcome === 'subscribed' || outcome.status !== 403)
      throw new Error('a forged token was not refused: ' + JSON.stringify(outcome));
    console.log('ok a forged token is refused with 403');
  } finally {
    client.disconnect();
  }
}

async function closeCodes(info, token) {
  // 4200 reconnects at once; 4001 never.
  const client = connect(info, false, token);
  try {
    await waitFor('connection', () => client.connection.state === 'connected');
    client.states.length = 0;
    await form(info.host + 'control/realtime_close', { code: '4200' });
    await waitFor('reconnection after 4200', () => client.states.includes('connecting') && client.connection.state === 'connected');
    client.states.length = 0;
    await form(info.host + 'control/realtime_close', { code: '4001' });
    await waitFor('disconnection after 4001', () => client.connection.state !== 'connected');
    // The client decides at the close itself: a reconnection it would make later is a retry
    // timer already set then, so nothing needs to pass for it to show.
    if (client.connection.retryTimer || client.states.includes('connecting') || client.connection.state === 'connected')
      throw new Error('reconnected after 4001: ' + client.states.join(','));
    console.log('ok reconnects after 4200, stays disconnected after 4001 (' + client.connection.state + ')');
  } finally {
    client.disconnect();
  }
}

async function serverSignatures(info, token) {
  const Pusher = require(path.join(here, 'node_modules', 'pusher'));
  const server = new Pusher({ appId: '1', key: info.key, secret: info.secret, cluster: 'x' });
  for (const socketId of ['123.1', '1234.1234', '98765.4321']) {
    const expected = server.authorizeChannel(socketId, 'private-channel-user-42').auth;
    const reply = await form(info.host + 'auth_pusher', { socket_id: socketId, channel_name: 'private-channel-user-42' },
                             { 'X-Qvbackup-Auth-Token': token });
    const auth = reply.status === 200 ? JSON.parse(reply.body).auth : 'HTTP ' + reply.status;
    if (auth !== expected) throw new Error('signature for ' + socketId + ': ' + auth + ' != ' + expected);
  }
  console.log('ok the server library signs as the stand-in does');
}

async function clients(infoFile) {
  const info = JSON.parse(fs.readFileSync(infoFile, 'utf8'));
  try {
    const token = await login(info.host, 'sharer@example.com', 'secret2');
    await channelRoundTrip(info, false, token);
    await channelRoundTrip(info, true, token);
    await forgedToken(info);
    await closeCodes(info, token);
    await serverSignatures(info, token);
  } catch (e) {
    console.error('conformance: ' + e.message);
    process.exit(1);
  }
  process.exit(0);
}

if (process.argv[2] === '--clients') clients(process.argv[3]);
else if (process.argv[2]) drive(process.argv[2]);
else fail('usage: node conformance.js PATH_TO_MENOLIA_STANDIN');
