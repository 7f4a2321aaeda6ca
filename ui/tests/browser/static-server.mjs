// Serves the built page from disk on loopback, under the policy the program's shell
// serves it with, so the page is tested the way the window loads it.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../../../', import.meta.url));

// The program's configured policy; the window test holds the program to this file.
const CONFIGURED = readFileSync(new URL('./program-policy.txt', import.meta.url), 'utf8').trim();

// The shell's own scripts, in the order the shell places them into every page.
const INJECTED_SCRIPTS = ['src/shell/scripts/bridge.js', 'src/shell/scripts/link_opener.js'];

const hashSource = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

// As the shell extends the policy for a page: a script-src with default-src's sources
// and the hashes of its injected scripts and of the page's inline scripts.
export function programPolicy(html) {
  const inline = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/gi)].map((m) => m[1]);
  const hashes = [...INJECTED_SCRIPTS.map((path) => readFileSync(join(repo, path))), ...inline].map(hashSource);
  const defaults = CONFIGURED.split(';').map((d) => d.trim()).find((d) => d.startsWith('default-src '));
  return `${CONFIGURED}; script-src ${defaults.slice('default-src '.length)} ${hashes.join(' ')}`;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

export async function serveDist(root) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    requests.push(path);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    const type = TYPES[extname(file)];
    if (!file.startsWith(root + sep) || !type) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      // The shell gives a policy to pages only.
      if (type.startsWith('text/html')) headers['Content-Security-Policy'] = programPolicy(body.toString('utf8'));
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
