// The parts of mammoth that open a .docx and read its parts' XML; the library ships no types for them.
declare module 'mammoth/lib/xml/index.js' {
  interface MammothXml {
    Element: new (name: string, attributes: Record<string, string>, children: unknown[]) => unknown;
    readString(text: string, namespaceMap?: Readonly<Record<string, string>>): Promise<unknown>;
  }
  const xml: MammothXml;
  export default xml;
}

declare module 'mammoth/lib/zipfile.js' {
  export interface DocxFile {
    exists(name: string): boolean;
  }
  const zipfile: {
    openArrayBuffer(bytes: ArrayBuffer | Uint8Array): Promise<DocxFile>;
    splitPath(path: string): { dirname: string; basename: string };
    joinPath(...paths: string[]): string;
  };
  export default zipfile;
}

declare module 'mammoth/lib/docx/docx-reader.js' {
  import type { DocxFile } from 'mammoth/lib/zipfile.js';
  const docxReader: { _findPartPaths(file: DocxFile): Promise<{ mainDocument: string }> };
  export default docxReader;
}

declare module 'mammoth/lib/docx/office-xml-reader.js' {
  import type { DocxFile } from 'mammoth/lib/zipfile.js';
  const officeXmlReader: { readXmlFromZipFile(file: DocxFile, path: string): Promise<unknown> };
  export default officeXmlReader;
}

declare module 'mammoth/lib/docx/relationships-reader.js' {
  interface Relationships {
    findTargetByRelationshipId(id: string): string | undefined;
  }
  const relationshipsReader: { readRelationships(element: unknown): Relationships; defaultValue: Relationships };
  export default relationshipsReader;
}
