// The HTTPS release server: the release folder under the base path, the
// test paths under /test, and the switchable faults. Loopback only.
import https from 'node:https';
import { deflateSync, gzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { faultsFor } from './faults.mjs';
import { readRelease } from './release.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A pause that ends early when `closed` settles (the client went away), its
// timer cleared: a stall left sleeping after the client has gone would keep
// the host's process alive for the rest of the stall.
function pause(ms, closed) {
  let timer;
  return Promise.race([new Promise((r) => { timer = setTimeout(r, ms); }), closed]).finally(() => clearTimeout(timer));
}

// Writes `body` honouring stall/cut/rate; resolves with the bytes written and
// whether the peer was still there at the end.
async function sendBytes(res, body, { stallAt, stallMs, cutAt, rate } = {}) {
  let sent = 0;
  let gone = false;
  const closed = new Promise((r) => res.once('close', () => { gone = !res.writableFinished; r(); }));
  const step = rate ? Math.max(1, Math.min(16384, Math.floor(rate / 10))) : 16384;
  while (sent < body.length && !gone && !res.destroyed) {
    let end = Math.min(body.length, sent + step);
    if (stallAt !== undefined && sent < stallAt) end = Math.min(end, stallAt);
    if (cutAt !== undefined) end = Math.min(end, cutAt);
    const piece = body.subarray(sent, end);
    sent = end;
    if (cutAt !== undefined && sent >= cutAt) {
      // Flushed first, so the client really gets the bytes before the cut.
      await Promise.race([new Promise((r) => res.write(piece, r)), closed]);
      await sleep(50);
      res.socket?.destroy();
      return { sent, complete: false };
    }
    if (!res.write(piece)) await Promise.race([new Promise((r) => res.once('drain', r)), closed]);
    if (stallAt !== undefined && sent === stallAt) { stallAt = undefined; await pause(stallMs, closed); }
    if (rate) await sleep(100);
  }
  if (gone || res.destroyed) return { sent, complete: false };
  await new Promise((r) => res.end(r));
  return { sent, complete: true };
}

export function startHttpsServer({ cert, dir, basePath, releaseHost, downloadDomain, cdn, getFaults, log, name = 'https' }) {
  const server = https.createServer({ cert: cert.certPem, key: cert.keyPem, minVersion: 'TLSv1.2' });
  server.keepAliveTimeout = 15000;
  server.on('request', (req, res) => {
    handle(req, res).catch((e) => {
      log({ server: name, event: 'error', message: String(e) });
      res.destroy();
    });
  });

  async function handle(req, res) {
    // Through a CONNECT tunnel the request line may be in absolute form.
    const url = new URL(req.url.startsWith('/') ? `https://${req.headers.host || releaseHost}${req.url}` : req.url);
    const host = (req.headers.host || url.host).replace(/:443$/, '');
    const entry = { server: name, event: 'request', method: req.method, host, path: url.pathname + url.search,
      userAgent: req.headers['user-agent'] ?? null, acceptEncoding: req.headers['accept-encoding'] ?? null };
    log(entry);
    const done = (result) => log({ server: name, event: result.complete ? 'finished' : 'closed',
      path: entry.path, bytes: result.sent });
    if (req.method !== 'GET') { res.writeHead(405, { 'Content-Length': 0 }).end(); return; }
    if (url.pathname.startsWith('/test/')) return testPath(url, req, res, done);
    return releasePath(url, host, res, done);
  }

  async function testPath(url, req, res, done) {
    const parts = url.pathname.split('/').slice(2);
    if (parts[0] === 'echo') {
      const body = Buffer.from(JSON.stringify({ method: req.method, url: req.url, headers: req.headers }));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
      return done(await sendBytes(res, body));
    }
    if (parts[0] === 'status') {
      const headers = { 'Content-Length': 0 };
      const location = url.searchParams.get('location');
      if (location !== null) headers.Location = location;
      res.writeHead(Number(parts[1]), headers).end();
      return done({ sent: 0, complete: true });
    }
    if (parts[0] === 'bytes' || parts[0] === 'stall') {
      const n = Number(parts[1]);
      const body = Buffer.alloc(parts[0] === 'stall' ? n + 1 : n, 'abcdefghijklmnopqrstuvwxyz');
      res.writeHead(200, { 'Content-Length': body.length, 'Content-Type': 'application/octet-stream' });
      const opts = parts[0] === 'stall' ? { stallAt: n, stallMs: Number(parts[2]) * 1000 } : {};
      return done(await sendBytes(res, body, opts));
    }
    if (parts[0] === 'silent') {
      // Never answers: the client's response-head limit must end it.
      const closed = new Promise((r) => res.once('close', r));
      await closed;
      return done({ sent: 0, complete: false });
    }
    if (parts[0] === 'endless') {
      // Sends until the client goes away (the server's lifetime bounds it).
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      const piece = Buffer.alloc(16384, 'e');
      const closed = new Promise((r) => res.once('close', r));
      let sent = 0;
      while (!res.destroyed && !res.socket?.destroyed) {
        if (!res.write(piece)) await Promise.race([new Promise((r) => res.once('drain', r)), closed]);
        sent += piece.length;
        await sleep(5);
      }
      return done({ sent, complete: false });
    }
    res.writeHead(404, { 'Content-Length': 0 }).end();
    return done({ sent: 0, complete: true });
  }

  async function releasePath(url, host, res, done) {
    const { version, fileName } = readRelease(dir);
    const p = url.pathname;
    let target = null;
    let file = null;
    if (p === `${basePath}/latest/download/latest.yml`) { target = 'feed'; file = 'latest.yml'; }
    else if (p === `${basePath}/download/v${version}/latest.yml.sig`) { target = 'sig'; file = 'latest.yml.sig'; }
    else if (p === `${basePath}/download/v${version}/${encodeURI(fileName)}` || p === `${basePath}/download/v${version}/${fileName}`) {
      target = 'installer'; file = fileName;
    }
    if (!target) { res.writeHead(404, { 'Content-Length': 0 }).end(); return done({ sent: 0, complete: true }); }
    const f = faultsFor(getFaults(), target);

    // Redirect chains: hop=k in the query counts the redirects answered so far.
    const hop = Number(url.searchParams.get('hop') || 0);
    const hops = Number(f.redirects || 0);
    if (hop < hops) {
      const mode = f['redirect-to'] || 'download';
      const next = `${p}?hop=${hop + 1}`;
      const location = {
        download: `https://hop${hop + 1}.${downloadDomain}${next}`,
        elsewhere: `https://elsewhere.example${next}`,
        relative: `${p.split('/').pop()}?hop=${hop + 1}`,
        none: null,
      }[mode];
      const headers = { 'Content-Length': 0 };
      if (location) headers.Location = location;
      res.writeHead(302, headers).end();
      return done({ sent: 0, complete: true });
    }
    // The installer lives on the download host, like a real release's assets.
    if (target === 'installer' && cdn && !host.endsWith(`.${downloadDomain}`)) {
      res.writeHead(302, { Location: `https://objects.${downloadDomain}${p}`, 'Content-Length': 0 }).end();
      return done({ sent: 0, complete: true });
    }
    if (f.status) {
      const status = Number(f.status);
      const body = status === 304 ? Buffer.alloc(0) : Buffer.from(`status ${status}\n`);
      res.writeHead(status, { 'Content-Length': body.length });
      return done(await sendBytes(res, body));
    }

    let body = readFileSync(join(dir, file));
    if (f.oversize) {
      const want = Number(f.oversize);
      const pad = [];
      let size = body.length;
      while (size < want) { const line = '#' + 'p'.repeat(Math.min(78, Math.max(0, want - size - 2))) + '\n'; pad.push(line); size += line.length; }
      body = Buffer.concat([body, Buffer.from(pad.join(''))]);
    }
    if (f.truncate) body = body.subarray(0, Number(f.truncate));
    if (f.extra) body = Buffer.concat([body, Buffer.alloc(Number(f.extra), 'X')]);
    const headers = { 'Content-Type': 'application/octet-stream' };
    if (f.encoding) {
      // Compressed whatever the request asked for, as a misconfigured CDN does.
      const encode = { gzip: gzipSync, deflate: deflateSync }[f.encoding];
      if (!encode) throw new Error(`unknown encoding ${f.encoding}`);
      body = encode(body);
      headers['Content-Encoding'] = f.encoding;
    }
    let close = false;
    if (f.length) { headers['Content-Length'] = Number(f.length); close = true; }
    else if (f.nolength) { close = true; }
    else headers['Content-Length'] = body.length;
    if (close) headers.Connection = 'close';
    res.writeHead(200, headers);
    const opts = {};
    if (f.stall) { const [n, t] = f.stall.split(':').map(Number); opts.stallAt = n; opts.stallMs = t * 1000; }
    if (f.cut) opts.cutAt = Number(f.cut);
    if (f.rate) opts.rate = Number(f.rate);
    const result = await sendBytes(res, body, opts);
    if (close) res.socket?.destroySoon?.();
    return done(result);
  }

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}
