// The states both import dialogs show alike, under their own block's class names.

export function ScanningBody({ block, title, help }: { block: string; title: string; help: string }) {
  return (
    <>
      <h2 className={`${block}__title`}>{title}</h2>
      <p className={`${block}__help`}>{help}</p>
      <div className={`${block}__spinner`} aria-hidden="true" />
    </>
  );
}

export function ErrorBody(props: { block: string; title: string; message: string; close: string; onClose: () => void }) {
  const { block } = props;
  return (
    <>
      <h2 className={`${block}__title`}>{props.title}</h2>
      <p className={`${block}__error`}>{props.message}</p>
      <div className={`${block}__actions`}>
        <button type="button" className={`${block}__primary`} onClick={props.onClose} autoFocus>
          {props.close}
        </button>
      </div>
    </>
  );
}
