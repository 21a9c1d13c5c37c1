// Rich files inside a folder: CSV and TSV decoded with encoding detection, PDF, Word and
// spreadsheets through the document extractors the intake uses.
import { decodeWithDetection } from '../../workspace/intake/encoding';
import { extractDocumentText } from '../../workspace/intake/readFiles';
import { extensionOfPath, type PickedFile, type RichFileExtractor } from './folderReader';

export const extractFolderRichFile: RichFileExtractor = async (picked: PickedFile, signal: AbortSignal) => {
  const extension = extensionOfPath(picked.name);
  if (extension === 'csv' || extension === 'tsv') return decodeWithDetection(new Uint8Array(await picked.arrayBuffer())).text;
  const file = picked instanceof File ? picked : new File([await picked.arrayBuffer()], picked.name);
  return extractDocumentText(file, { signal, onProgress: () => undefined });
};
