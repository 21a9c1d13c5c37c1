// A worker whose module fails while it loads.
throw new Error('試験用Workerの読み込みに失敗しました');
