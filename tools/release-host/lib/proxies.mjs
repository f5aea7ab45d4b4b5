// The loopback CONNECT proxy and the SOCKS server (versions 4, 4a and 5).
// Both map the test host names to the local TLS servers and refuse every
// other target, so no test traffic ever leaves the machine.
import http from 'node:http';
import net from 'node:net';

function tunnel(client, port, head, onClose) {
  const upstream = net.connect(port, '127.0.0.1');
  upstream.on('connect', () => {
    if (head && head.length) upstream.write(head);
    client.pipe(upstream);
    upstream.pipe(client);
  });
  const end = () => { client.destroy(); upstream.destroy(); };
  upstream.on('error', end);
  client.on('error', end);
  upstream.on('close', end);
  client.on('close', () => { end(); onClose?.(); });
  return upstream;
}

export function startConnectProxy({ route, log }) {
  const server = http.createServer((req, res) => {
    log({ server: 'connect', event: 'refused', method: req.method, target: req.url });
    res.writeHead(405, { 'Content-Length': 0 }).end();
  });
  server.on('connect', (req, client, head) => {
    const m = /^\[?([^\]]+?)\]?:(\d+)$/.exec(req.url);
    const port = m && route(m[1].toLowerCase(), Number(m[2]));
    if (!port) {
      log({ server: 'connect', event: 'refused', method: 'CONNECT', target: req.url });
      client.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    log({ server: 'connect', event: 'tunnel', target: req.url, userAgent: req.headers['user-agent'] ?? null });
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    tunnel(client, port, head);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Reads exact byte counts from a socket before it is handed to a tunnel.
function reader(sock) {
  let buf = Buffer.alloc(0);
  let wake = null;
  let closed = false;
  const onData = (d) => { buf = Buffer.concat([buf, d]); wake?.(); };
  sock.on('data', onData);
  sock.on('close', () => { closed = true; wake?.(); });
  sock.on('error', () => {});
  return {
    async take(n) {
      while (buf.length < n) {
        if (closed || buf.length > 1024) throw new Error('short or oversized handshake');
        await new Promise((r) => { wake = r; });
        wake = null;
      }
      const out = buf.subarray(0, n);
      buf = buf.subarray(n);
      return out;
    },
    async takeUntilZero() {
      const parts = [];
      for (let i = 0; i < 256; ++i) {
        const b = await this.take(1);
        if (b[0] === 0) return Buffer.from(parts).toString('latin1');
        parts.push(b[0]);
      }
      throw new Error('field too long');
    },
    // Paused so that nothing arrives unheard before the tunnel pipes it on.
    detach() { sock.pause(); sock.off('data', onData); return buf; },
  };
}

export function startSocksServer({ route, log }) {
  const server = net.createServer(async (sock) => {
    const r = reader(sock);
    try {
      const version = (await r.take(1))[0];
      if (version === 5) {
        const n = (await r.take(1))[0];
        const methods = await r.take(n);
        if (!methods.includes(0)) { sock.end(Buffer.from([5, 0xff])); return; }
        sock.write(Buffer.from([5, 0]));
        const [, cmd, , atyp] = await r.take(4);
        let host;
        if (atyp === 1) host = [...(await r.take(4))].join('.');
        else if (atyp === 3) host = (await r.take((await r.take(1))[0])).toString('latin1');
        else if (atyp === 4) host = (await r.take(16)).toString('hex').match(/.{4}/g).join(':');
        else throw new Error('bad address type');
        const port = (await r.take(2)).readUInt16BE(0);
        const to = cmd === 1 && route(host.toLowerCase(), port);
        const target = `${host}:${port}`;
        if (!to) {
          log({ server: 'socks', version: 5, event: 'refused', target });
          sock.end(Buffer.from([5, 2, 0, 1, 0, 0, 0, 0, 0, 0]));
          return;
        }
        log({ server: 'socks', version: 5, event: 'tunnel', target });
        sock.write(Buffer.from([5, 0, 0, 1, 127, 0, 0, 1, 0, 0]));
        tunnel(sock, to, r.detach());
      } else if (version === 4) {
        const head = await r.take(7);
        const cmd = head[0];
        const port = head.readUInt16BE(1);
        const ip = [...head.subarray(3, 7)];
        await r.takeUntilZero();  // user id
        const is4a = ip[0] === 0 && ip[1] === 0 && ip[2] === 0 && ip[3] !== 0;
        const host = is4a ? await r.takeUntilZero() : ip.join('.');
        const to = cmd === 1 && route(host.toLowerCase(), port);
        const v = is4a ? '4a' : 4;
        if (!to) {
          log({ server: 'socks', version: v, event: 'refused', target: `${host}:${port}` });
          sock.end(Buffer.from([0, 0x5b, 0, 0, 0, 0, 0, 0]));
          return;
        }
        log({ server: 'socks', version: v, event: 'tunnel', target: `${host}:${port}` });
        sock.write(Buffer.from([0, 0x5a, 0, 0, 0, 0, 0, 0]));
        tunnel(sock, to, r.detach());
      } else {
        sock.destroy();
      }
    } catch (e) {
      log({ server: 'socks', event: 'error', message: String(e.message || e) });
      sock.destroy();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}
