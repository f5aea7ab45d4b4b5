// startReleaseHost: the HTTPS release server, a second TLS server whose
// certificate comes from a CA nobody trusts, the CONNECT proxy and the SOCKS
// server, all on loopback ports chosen by the system. Everything stops on
// stop() or when `lifetimeSeconds` has passed.
import { appendFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { ensureCa, issueServerCert } from './certs.mjs';
import { parseFault } from './faults.mjs';
import { repoRoot } from './release.mjs';
import { startHttpsServer } from './https_server.mjs';
import { startConnectProxy, startSocksServer } from './proxies.mjs';

export const DEFAULTS = {
  basePath: '/tesmarind/launcher/releases',
  releaseHost: 'releases.tesmarind.test',
  downloadDomain: 'dl.tesmarind.test',
  untrustedHost: 'untrusted.dl.tesmarind.test',
};

export async function startReleaseHost({
  dir,
  faults = [],
  caDir = join(repoRoot, 'build', 'release-host-ca'),
  stateDir,
  logFile,
  lifetimeSeconds = 600,
  cdn = true,
  basePath = DEFAULTS.basePath,
  releaseHost = DEFAULTS.releaseHost,
  downloadDomain = DEFAULTS.downloadDomain,
} = {}) {
  if (!dir) throw new Error('startReleaseHost needs the release folder (dir)');
  const ownState = !stateDir;
  if (ownState) {
    mkdirSync(join(repoRoot, 'build'), { recursive: true });
    stateDir = mkdtempSync(join(repoRoot, 'build', 'release-host-'));
  }
  const entries = [];
  const log = (e) => {
    const line = { time: new Date().toISOString(), ...e };
    entries.push(line);
    if (logFile) appendFileSync(logFile, JSON.stringify(line) + '\n');
  };
  let current = faults.map((f) => (typeof f === 'string' ? parseFault(f) : f));

  const ca = ensureCa(caDir);
  const names = [releaseHost, `*.${downloadDomain}`, 'localhost', '127.0.0.1'];
  const cert = issueServerCert(ca, stateDir, names, 'server');
  const rogueCa = ensureCa(join(stateDir, 'rogue-ca'), 'Untrusted Test CA (throwaway)');
  const rogueCert = issueServerCert(rogueCa, stateDir, [DEFAULTS.untrustedHost], 'rogue');

  const common = { dir, basePath, releaseHost, downloadDomain, cdn, getFaults: () => current, log };
  const httpsServer = await startHttpsServer({ ...common, cert });
  const rogueServer = await startHttpsServer({ ...common, cert: rogueCert, name: 'untrusted' });
  const httpsPort = httpsServer.address().port;
  const untrustedPort = rogueServer.address().port;
  const route = (host, port) => {
    // Loopback names reach only this host's own TLS servers, by their ports.
    const local = host === '127.0.0.1' || host === 'localhost';
    if (local) return port === httpsPort || port === untrustedPort ? port : null;
    if (port !== 443) return null;
    if (host === DEFAULTS.untrustedHost) return untrustedPort;
    if (host === releaseHost || host.endsWith(`.${downloadDomain}`)) return httpsPort;
    return null;
  };
  const connectServer = await startConnectProxy({ route, log });
  const socksServer = await startSocksServer({ route, log });

  const servers = [httpsServer, rogueServer, connectServer, socksServer];
  let stopped = false;
  let timer;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    clearTimeout(timer);
    await Promise.all(servers.map((s) => new Promise((r) => { s.close(() => r()); s.closeAllConnections?.(); })));
    if (ownState) rmSync(stateDir, { recursive: true, force: true });
  };
  timer = setTimeout(() => { log({ event: 'lifetime over' }); stop(); }, lifetimeSeconds * 1000);

  const base = `https://${releaseHost}${basePath}`;
  return {
    httpsPort,
    untrustedPort,
    connectPort: connectServer.address().port,
    socksPort: socksServer.address().port,
    ca,
    log: entries,
    feedUrl: `${base}/latest/download/latest.yml`,
    setFaults(list) { current = list.map((f) => (typeof f === 'string' ? parseFault(f) : f)); },
    stop,
    stopped: () => stopped,
  };
}
