// The site's files for reading offline: one cache per build, filled whole or not at all.
// tools/site.sh writes the build's version and each file's SHA-256 over the two names below.
const version = 'SITE_VERSION';
const files = SITE_FILES;
const cacheName = `quillpost-${version}`;

const toHex = (digest) => Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');

const isThisBuilds = async (response, sha256) =>
  response.ok && toHex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer())) === sha256;

// Every file of this build, checked against its digest: a server caught halfway
// through an update fails the install, and the previous build stays in use.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    try {
      for (const [name, sha256] of Object.entries(files)) {
        // What the page has just loaded is taken from the browser's cache when it is this
        // build's; otherwise, or when the cache held an older copy, from the server.
        let response = await fetch(name);
        if (!(await isThisBuilds(response, sha256))) response = await fetch(name, { cache: 'reload' });
        if (!(await isThisBuilds(response, sha256))) throw new Error(`${name}: not this build's (HTTP ${response.status})`);
        await cache.put(name, response);
      }
    } catch (e) {
      await caches.delete(cacheName);
      throw e;
    }
    await self.skipWaiting();
  })());
});

// Once this build is whole, the caches of every other build go.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('quillpost-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The site's own files come from this build's cache alone; anything else is not the site's.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!Object.hasOwn(files, name)) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    return (await cache.match(name)) || fetch(event.request);
  })());
});
