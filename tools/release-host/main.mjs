#!/usr/bin/env node
// The test release host from the command line; see README.md.
import { parseArgs } from 'node:util';
import { renameSync, writeFileSync } from 'node:fs';
import { startReleaseHost } from './lib/index.mjs';

const { values } = parseArgs({
  options: {
    dir: { type: 'string' },
    'port-file': { type: 'string' },
    'log-file': { type: 'string' },
    'ca-dir': { type: 'string' },
    fault: { type: 'string', multiple: true, default: [] },
    lifetime: { type: 'string', default: '600' },
    'no-cdn': { type: 'boolean', default: false },
  },
});
if (!values.dir) {
  console.error('usage: main.mjs --dir <release dir> [--port-file f] [--log-file f] [--ca-dir d] ' +
    '[--fault [target:]name=value]... [--lifetime seconds] [--no-cdn]');
  process.exit(2);
}
const host = await startReleaseHost({
  dir: values.dir,
  faults: values.fault,
  logFile: values['log-file'],
  lifetimeSeconds: Number(values.lifetime),
  cdn: !values['no-cdn'],
  ...(values['ca-dir'] ? { caDir: values['ca-dir'] } : {}),
});
const info = {
  pid: process.pid,
  https: host.httpsPort,
  untrusted: host.untrustedPort,
  connect: host.connectPort,
  socks: host.socksPort,
  caPem: host.ca.certPath,
  caDer: host.ca.derPath,
  caSha1: host.ca.sha1,
  feedUrl: host.feedUrl,
};
if (values['port-file']) {
  // Written whole, then renamed: a reader never sees half a file.
  writeFileSync(values['port-file'] + '.tmp', JSON.stringify(info) + '\n');
  renameSync(values['port-file'] + '.tmp', values['port-file']);
}
console.log(JSON.stringify(info));
const quit = async () => { await host.stop(); process.exit(0); };
process.on('SIGTERM', quit);
process.on('SIGINT', quit);
const poll = setInterval(() => { if (host.stopped()) { clearInterval(poll); process.exit(0); } }, 500);
