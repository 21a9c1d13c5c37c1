// A worker that answers a start with the responses listed in its payload, stamped with the
// job's identity, so the page client can be shown replies the shared loop would never send.
self.addEventListener('message', (event: MessageEvent) => {
  const request = event.data as { kind?: string; protocolVersion: number; jobId: string; requestId: number; payload?: { responses?: unknown[] } };
  if (request?.kind !== 'start') return;
  const identity = { protocolVersion: request.protocolVersion, jobId: request.jobId, requestId: request.requestId };
  for (const response of request.payload?.responses ?? []) self.postMessage({ ...identity, ...(response as object) });
});
