// Builds the page into ../dist when it is missing or older than any of its sources,
// so the browser test always walks the current page.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('..', import.meta.url));
const built = join(ui, '..', 'dist', 'index.html');

function newestIn(path) {
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  return Math.max(info.mtimeMs, ...readdirSync(path).map((name) => newestIn(join(path, name))));
}

function mtime(path) {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return -Infinity;
  }
}

const sources = ['src', 'index.html', 'vite.config.js', 'package-lock.json'].map((p) => join(ui, p));
const newest = Math.max(...sources.map(newestIn));
if (mtime(built) < newest) {
  console.log('page: building dist/');
  execFileSync('npm', ['run', '--silent', 'build'], { cwd: ui, stdio: 'inherit' });
}
