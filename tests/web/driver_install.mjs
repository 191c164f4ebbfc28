// Installs the browser-test driver (playwright-core, as web/package-lock.json pins it) once,
// before the web tests that load it run side by side.
import { loadDriver } from './server_edition.mjs';

const [root, folder] = process.argv.slice(2);
await loadDriver(root, folder);
